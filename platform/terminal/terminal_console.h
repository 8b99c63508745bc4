// The console backend on the user's terminal: the page mirrored through
// TerminalWriter, keys read from /dev/tty through ParseTerminalKeys, both in
// the locale's character set; the terminal in raw mode while we run and
// given back as we found it on every road out (normal end, run-time error,
// Ctrl+C, a terminating signal), but for its cursor key mode, which is
// reset to normal at start and stays so.
#pragma once

#include "platform/console/console_backend.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_writer.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TerminalConsole : public ConsoleBackend {
public:
    TerminalConsole() = default;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;
    ~TerminalConsole() override { Close(); }

    // Takes the terminal; false (and a reason) when there is none.
    bool Open(std::string& reason);
    // Where the cursor is left when the terminal is given back.
    enum class CursorAtEnd {
        WhereThePageHasIt,
        // At the start of a line below what the page shows, one empty line
        // between: words printed there leave the page's text readable.
        BelowThePage,
    };
    // Shows the page one last time and gives the terminal back, with what
    // the page showed still on it.
    void Close(CursorAtEnd cursor = CursorAtEnd::WhereThePageHasIt);

    void Present(const std::uint8_t* page, const CursorState& cursor) override;
    bool KeyAvailable() override;
    KeyEvent NextKey() override;
    void Tone(unsigned hertz) override;
    void Silence() override {}
    void Wait(unsigned milliseconds) override;
    void Suspend() override;
    void Resume() override;

private:
    void EnterRawMode();
    void SendAll(std::string_view bytes);
    void SendStartSequence();
    void ClearScreen();
    // Reads what the terminal has sent, waiting up to timeoutMs (-1: until
    // something comes or the window changes). False when nothing came.
    bool ReadInput(int timeoutMs);
    void ParseInput(bool flush);
    bool TerminalLargeEnough(int& columns, int& rows);
    // After a resize: the size message, or the page drawn anew.
    void HandleResize();
    void Draw();
    // The cursor's move to below the page's last row that shows anything.
    std::string MoveBelowThePage() const;
    // The terminal shows what is unknown to us: the next update sends every
    // cell and the cursor's place, shape and visibility.
    void ForgetTheTerminalsState();

    int fd_ = -1;
    bool open_ = false;
    bool suspended_ = false;
    bool tooSmall_ = false;
    // The locale's: what the page's characters are sent as, keys read in.
    const ScreenCharset* charset_ = &Utf8Charset();
    int rows_ = ScreenRows;  // the terminal's, once known
    int escapeDelay_ = DefaultEscapeDelay;
    // The process group that had the terminal when a child was given it.
    int foreground_ = -1;
    TerminalWriter writer_;
    std::array<std::uint8_t, TextPageBytes> lastPage_{};
    CursorState lastCursor_{1, 1, true, true};
    bool havePage_ = false;
    std::string input_;
    std::vector<KeyEvent> keys_;
    std::size_t nextKey_ = 0;
};

// The lines (UTF-8) that a program prints on standard output after its
// normal end, once the terminal is given back; none for nothing.
using ClosingLines = std::function<std::vector<std::string>()>;

// A whole program on the terminal: a terminal that cannot place its cursor
// is refused before anything is written to it; the console runs on the
// terminal while run does; the terminal is given back on every road out,
// and a run-time error is reported after that, below what the page showed.
// After a normal end the closing lines are printed below the page. The
// exit code: 1 for no terminal, else the program's or the error's.
// Messages before the start name the program.
int RunOnTerminal(const char* program, const std::function<void()>& run, const ClosingLines& closing = {});

}  // namespace platform
