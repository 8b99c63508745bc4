#include "platform/terminal/terminal_console.h"

#include "platform/console/console.h"
#include "platform/program/dos_error.h"
#include "platform/program/exit_cleanup.h"
#include "platform/program/standard_output.h"
#include "platform/program/write_all.h"
#include "platform/terminal/terminal_capability.h"
#include "platform/terminal/terminal_keys.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// What a signal handler needs to give the terminal back: plain data only.
int gTtyFd = -1;
struct termios gSavedMode {};
bool gHaveSavedMode = false;
char gCursorMove[32] = "";
volatile sig_atomic_t gResized = 0;

namespace seq = sequences;

void WriteRaw(std::string_view bytes) { WriteAll(gTtyFd, bytes); }

// Colours, cursor and character set as a shell expects them, also after a
// signal in the middle of an update.
void LeaveTerminalAsAShellWantsIt() {
    for (std::string_view sequence : {seq::AsciiSet, seq::ResetColours, seq::ShowCursor, seq::DefaultCursorShape})
        WriteRaw(sequence);
}

void GiveTerminalBack() {
    if (gTtyFd < 0) return;
    WriteRaw(gCursorMove);
    LeaveTerminalAsAShellWantsIt();
    if (gHaveSavedMode) tcsetattr(gTtyFd, TCSADRAIN, &gSavedMode);
}

void OnWindowChange(int) { gResized = 1; }

void WatchWindowSize() {
    struct sigaction action {};
    action.sa_handler = OnWindowChange;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait for keys wakes up
    sigaction(SIGWINCH, &action, nullptr);
}

// A shell that was killed while it held the terminal's foreground leaves it
// to its own, now empty, process group; in the background we would be
// stopped at the first change of the terminal's modes, until someone types
// fg. Taking it back is allowed with SIGTTOU blocked.
void TakeForeground(int fd, pid_t group) {
    if (group <= 0 || tcgetpgrp(fd) == group) return;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    tcsetpgrp(fd, group);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

// What we start from, and come back to after a child: default colours,
// normal cursor keys and an empty screen.
void TerminalConsole::SendStartSequence() {
    SendAll(seq::ResetColours);
    SendAll(seq::NormalCursorKeys);
    SendAll(seq::HomeAndClear);
}

// The screen emptied in default colours; the page is then drawn anew.
void TerminalConsole::ClearScreen() {
    SendAll(seq::ResetColours);
    SendAll(seq::HomeAndClear);
    ForgetTheTerminalsState();
}

bool TerminalConsole::Open(std::string& reason) {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        // su without -P, cron, a mailer's exec: no controlling terminal.
        reason = "no terminal to run on (" + std::string(std::strerror(errno)) +
                 "); run it from a terminal, for example with su -P or a login over ssh";
        return false;
    }
    if (tcgetattr(fd_, &gSavedMode) != 0) {
        reason = "the terminal does not answer (" + std::string(std::strerror(errno)) + ")";
        close(fd_);
        fd_ = -1;
        return false;
    }
    gTtyFd = fd_;
    gHaveSavedMode = true;
    charset_ = &LocaleCharset();
    escapeDelay_ = EscapeDelay(std::getenv("ESCDELAY"));
    int columns = 0, rows = 0;
    if (!TerminalLargeEnough(columns, rows)) gResized = 1;
    writer_ = TerminalWriter(*charset_, rows_);
    AddSignalCleanup(GiveTerminalBack);
    WatchWindowSize();
    EnterRawMode();
    open_ = true;
    SendStartSequence();
    return true;
}

void TerminalConsole::EnterRawMode() {
    struct termios raw = gSavedMode;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Ctrl+C still stops the program, as Ctrl+Break does on DOS; Ctrl+Z and
    // Ctrl+\ arrive as keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    tcsetattr(fd_, TCSADRAIN, &raw);
}

void TerminalConsole::Close(CursorAtEnd cursor) {
    if (!open_) return;
    // What the program wrote last is what stays on the terminal.
    if (CurrentConsoleBackend() == this && !suspended_) PresentPage();
    if (havePage_ && !suspended_) {
        if (tooSmall_) {
            ClearScreen();
            tooSmall_ = false;
        }
        Draw();
        if (cursor == CursorAtEnd::BelowThePage)
            std::snprintf(gCursorMove, sizeof gCursorMove, "%s", MoveBelowThePage().c_str());
    }
    if (!suspended_) GiveTerminalBack();
    RemoveSignalCleanup(GiveTerminalBack);
    close(fd_);
    fd_ = gTtyFd = -1;
    open_ = false;
}

void TerminalConsole::SendAll(std::string_view bytes) {
    if (WriteAll(fd_, bytes) != 0) ThrowDosError(DiskWriteError, "Console", "terminal");
}

bool TerminalConsole::TerminalLargeEnough(int& columns, int& rows) {
    struct winsize size {};
    rows_ = ScreenRows;
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return true;  // size unknown: assume 80 x 25
    columns = size.ws_col;
    rows = size.ws_row;
    rows_ = rows;
    return columns >= LeastTerminalColumns && rows >= LeastTerminalRows;
}

void TerminalConsole::HandleResize() {
    gResized = 0;
    if (suspended_) return;
    int columns = 0, rows = 0;
    if (!TerminalLargeEnough(columns, rows)) {
        tooSmall_ = true;
        ClearScreen();
        SendAll(seq::ShowCursor);
        SendAll("This program needs a terminal of at least 80 x 24 characters;\r\nthis one has " +
                std::to_string(columns) + " x " + std::to_string(rows) + ". Please make it larger.");
        return;
    }
    tooSmall_ = false;
    ClearScreen();  // the message showed the cursor, too
    Draw();
}

void TerminalConsole::ForgetTheTerminalsState() { writer_ = TerminalWriter(*charset_, rows_); }

void TerminalConsole::Draw() {
    if (!havePage_ || suspended_ || tooSmall_) return;
    SendAll(writer_.Update(lastPage_.data(), lastCursor_));
    std::string move = seq::CursorTo(lastCursor_.column, writer_.CursorRow(lastCursor_.row));
    std::snprintf(gCursorMove, sizeof gCursorMove, "%s", move.c_str());
}

std::string TerminalConsole::MoveBelowThePage() const {
    int lastShown = 0;
    for (int row = 1; row <= ScreenRows; ++row)
        for (int column = 1; column <= ScreenColumns; ++column) {
            std::uint8_t character = lastPage_[CellOffset(column, row)];
            std::uint8_t background = lastPage_[CellOffset(column, row) + 1] & 0x70;
            bool blank = character == ' ' || character == 0 || character == 0xFF;
            if (!blank || background != 0) lastShown = row;
        }
    // Past the page's last row the terminal scrolls, a line end at a time.
    int target = lastShown + 2;
    std::string move = seq::CursorTo(1, writer_.CursorRow(std::min(target, ScreenRows)));
    for (int row = ScreenRows; row < target; ++row) move += "\r\n";
    return move;
}

void TerminalConsole::Present(const std::uint8_t* page, const CursorState& cursor) {
    std::memcpy(lastPage_.data(), page, lastPage_.size());
    lastCursor_ = cursor;
    havePage_ = true;
    if (gResized) HandleResize();
    Draw();
}

bool TerminalConsole::ReadInput(int timeoutMs) {
    struct pollfd waitFor {
        fd_, POLLIN, 0
    };
    int ready = poll(&waitFor, 1, timeoutMs);
    if (ready <= 0) return false;
    char buffer[4096];
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) ThrowDosError(DiskReadError, "Console", "terminal");
        return false;
    }
    // Keys typed while the size message hides the page would act unseen
    // once it is back: they are dropped. A resize that came first counts.
    if (gResized) HandleResize();
    if (tooSmall_) return false;
    input_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

void TerminalConsole::ParseInput(bool flush) {
    if (nextKey_ == keys_.size()) {
        keys_.clear();
        nextKey_ = 0;
    }
    std::size_t used = ParseTerminalKeys(input_, flush, keys_, *charset_);
    input_.erase(0, used);
}

bool TerminalConsole::KeyAvailable() {
    if (gResized) HandleResize();
    if (!tooSmall_ && nextKey_ < keys_.size()) return true;
    // A short wait, so that a program polling for keys does not spin; an
    // unfinished sequence (a lone ESC) gets its moment to complete.
    bool pending = !input_.empty();
    if (ReadInput(pending ? escapeDelay_ : 20)) ParseInput(false);
    else if (pending) ParseInput(true);
    return !tooSmall_ && nextKey_ < keys_.size();
}

KeyEvent TerminalConsole::NextKey() {
    for (;;) {
        if (gResized) HandleResize();
        if (!tooSmall_ && nextKey_ < keys_.size()) return keys_[nextKey_++];
        if (!input_.empty()) {
            if (ReadInput(escapeDelay_)) ParseInput(false);
            else ParseInput(true);
            continue;
        }
        if (ReadInput(-1)) ParseInput(false);
    }
}

void TerminalConsole::Tone(unsigned) { SendAll(seq::Bell); }

void TerminalConsole::Wait(unsigned milliseconds) {
    // Keys are read as they come meanwhile, so that those typed while the
    // size message shows are dropped; the others wait for their reader.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (gResized) HandleResize();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        ReadInput(static_cast<int>(left.count()));
    }
}

void TerminalConsole::Suspend() {
    if (!open_ || suspended_) return;
    Draw();
    foreground_ = tcgetpgrp(fd_);
    GiveTerminalBack();
    suspended_ = true;
}

void TerminalConsole::Resume() {
    if (!open_ || !suspended_) return;
    TakeForeground(fd_, foreground_);
    suspended_ = false;
    EnterRawMode();
    SendStartSequence();
    // The child may have left any cursor shape or key mode; ours are sent again.
    ForgetTheTerminalsState();
    HandleResize();
}

namespace {

bool RefuseTerminal(const char* program) {
    std::string refusal = TerminalRefusal(std::getenv("TERM"));
    if (refusal.empty()) return false;
    std::fprintf(stderr, "%s: %s\n", program, refusal.c_str());
    return true;
}

// The closing lines below the page; a failed write is reported as any
// other failed write is, and its error is the exit code.
int PrintClosingLines(const std::vector<std::string>& lines) {
    try {
        for (const std::string& line : lines) WriteOutputLine(line, CodePage::Utf8);
        FlushOutput();
    } catch (const DosError& error) {
        std::fprintf(stderr, "%s\n", RuntimeErrorReport(error).c_str());
        return error.code;
    }
    return 0;
}

// The run with the console on the terminal, which is given back before an
// error is reported or anything else ends the program.
int RunWithConsole(TerminalConsole& terminal, const std::function<void()>& run, const ClosingLines& closing) {
    SetConsoleBackend(&terminal);
    int exitCode = 0;
    try {
        run();
        std::vector<std::string> lines = closing ? closing() : std::vector<std::string>{};
        if (!lines.empty()) {
            terminal.Close(TerminalConsole::CursorAtEnd::BelowThePage);
            SetConsoleBackend(nullptr);
            return PrintClosingLines(lines);
        }
    } catch (const ProgramExit& end) {
        exitCode = end.code;
    } catch (const DosError& error) {
        terminal.Close();
        std::printf("\r\n%s\r\n", RuntimeErrorReport(error).c_str());
        exitCode = error.code;
    } catch (...) {
        terminal.Close();
        SetConsoleBackend(nullptr);
        throw;
    }
    terminal.Close();
    SetConsoleBackend(nullptr);
    return exitCode;
}

}  // namespace

int RunOnTerminal(const char* program, const std::function<void()>& run, const ClosingLines& closing) {
    if (RefuseTerminal(program)) return 1;
    TerminalConsole terminal;
    std::string reason;
    if (!terminal.Open(reason)) {
        std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
        return 1;
    }
    return RunWithConsole(terminal, run, closing);
}

}  // namespace platform
