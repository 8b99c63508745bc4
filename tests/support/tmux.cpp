/*
 * Drives terminal programs through a detached tmux server by running one tmux command line after
 * another. The TmuxSession methods all end in Tmux, which addresses the session's own socket, so
 * the constructor has to start the server before anything else and the destructor kills it.
 * Sending keys does not wait for the program to react, so a test follows it with WaitFor or
 * WaitUntil, which poll Capture, before it reads the screen. The free functions at the end prepare
 * terminfo and locale directories and read a process's I/O counter.
 */
#include "tests/support/tmux.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

// Incremented before use, so process 4711 names its sockets quillox-test-4711-1, then
// quillox-test-4711-2.
int sessionsStarted = 0;

}  // namespace

TmuxSession::TmuxSession(const std::filesystem::path& directory, const std::string& environment)
    // A server of its own each time: one after another at the same address
    // must not meet the one still shutting down.
    : socket_("quillox-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessionsStarted)),
      directory_(directory) {
    // A small environment of its own, so that what the caller's grew to
    // (the installer's shell takes at most 2048 bytes) changes nothing.
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    // The outer quoting makes the whole env command one argument, so $TERM is expanded inside the
    // pane, where tmux has set it. The environment text goes in unquoted and must already be valid
    // shell words. Since env lets later assignments win, it can override HOME and PATH but not
    // PS1.
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s main " +
         ShellQuote("env -i TERM=\"$TERM\" HOME=" + ShellQuote(home ? home : "/") +
                    " PATH=" + ShellQuote(path ? path : "/usr/bin:/bin") + " " + environment + " PS1='$ ' sh"));
    Tmux("set -s escape-time 10");
    // Keeps the window at the size resize-window gives it instead of following a client's.
    Tmux("set -g window-size manual");
    Tmux("resize-window -t main -x 80 -y 25");
}

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

std::string TmuxSession::Tmux(const std::string& arguments) const {
    // Error messages are merged into the result and the exit code is dropped, so a failed command
    // shows only in its text.
    return RunIn(directory_, "tmux -u -L " + socket_ + " " + arguments + " 2>&1").output;
}

void TmuxSession::SendKeys(const std::string& keys, bool literal) {
    // Key names stay unquoted so that the shell splits them: "C-Left Enter" sends two keys.
    Tmux("send-keys -t main " + std::string(literal ? "-l " : "") + (literal ? ShellQuote(keys) : keys));
}

std::string TmuxSession::Capture(bool withColours) const {
    return Tmux(std::string("capture-pane -p -t main") + (withColours ? " -e -N" : ""));
}

std::vector<std::vector<std::string>> TmuxSession::Cells() const {
    std::vector<std::vector<std::string>> rows;
    std::string text = Tmux("capture-pane -p -N -t main");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::vector<std::string> cells;
        for (std::size_t i = start; i < end;) {
            unsigned char lead = static_cast<unsigned char>(text[i]);
            // The UTF-8 lead byte gives the character's length: 0xE2 lies between 0xE0 and 0xF0,
            // so three bytes form one cell.
            std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            cells.push_back(text.substr(i, length));
            i += length;
        }
        rows.push_back(cells);
        start = end + 1;
    }
    return rows;
}

std::vector<std::string> TmuxSession::CaptureRows(bool withColours) const {
    std::vector<std::string> rows;
    std::string text = Capture(withColours);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        rows.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

std::vector<std::string> TmuxSession::WrittenLines() const {
    std::vector<std::string> lines;
    std::string text = Tmux("capture-pane -p -J -t main");
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // On a blank line the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool TmuxSession::WaitUntil(const std::function<bool(const std::string&)>& ready,
                            std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready(Capture())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline, so even a zero timeout checks the screen once.
    return ready(Capture());
}

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
    return WaitUntil([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout);
}

std::pair<int, int> TmuxSession::Cursor() const {
    std::string out = Tmux("display -p -t main '#{cursor_x} #{cursor_y}'");
    int x = 0, y = 0;
    std::sscanf(out.c_str(), "%d %d", &x, &y);
    // tmux counts from 0, so "0 24" becomes {1, 25}; unreadable output gives {1, 1}.
    return {x + 1, y + 1};
}

void TmuxSession::Resize(int columns, int rows) {
    Tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

void TmuxSession::RecordOutput(const std::filesystem::path& file) {
    // Quoted twice: the inner quotes are for the shell that tmux starts for cat, the outer for the
    // one that runs tmux.
    Tmux("pipe-pane -O -t main " + ShellQuote("cat >> " + ShellQuote(file.string())));
}

// Without a command, pipe-pane closes the pane's current pipe.
void TmuxSession::StopRecording() { Tmux("pipe-pane -t main"); }

bool CompileTerminfo(const std::filesystem::path& terminfo, const std::string& source) {
    std::filesystem::create_directories(terminfo);
    WriteFile(terminfo / "entry.src", source);
    return RunIn(terminfo, "tic -x -o . entry.src 2>&1").exitCode == 0;
}

bool BuildLocale(const std::filesystem::path& locpath, const std::string& source, const std::string& charmap) {
    std::filesystem::create_directories(locpath);
    const std::string name = source + "." + charmap;
    // A path with a "/" keeps localedef out of the system's locale archive.
    // It exits with 1 on mere warnings; the locale's files count.
    const std::filesystem::path target = std::filesystem::absolute(locpath / name);
    // The command runs inside locpath, so a relative target would be resolved from there a second
    // time.
    RunIn(locpath, "localedef -i " + ShellQuote(source) + " -f " + ShellQuote(charmap) + " " +
                       ShellQuote(target.string()) + " >/dev/null 2>&1");
    return std::filesystem::exists(locpath / name / "LC_CTYPE");
}

std::uint64_t BytesReadBy(int pid) {
    std::string io = ReadFile("/proc/" + std::to_string(pid) + "/io");
    std::size_t at = io.find("rchar: ");
    // Skips the seven characters of "rchar: "; stoull stops at the line's end. Without that entry
    // the result is 0.
    return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

}  // namespace testing_support
