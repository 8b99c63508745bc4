// A detached tmux server of our own with one 80 x 25 pane: keys typed with
// send-keys, the screen read with capture-pane.
#pragma once

#include "tests/support/test_support.h"

#include <chrono>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TmuxSession {
public:
    // Starts a shell in an 80 x 25 pane, in the given directory.
    TmuxSession(const std::filesystem::path& directory, const std::string& environment = "");
    ~TmuxSession();

    // tmux key names (Enter, F5, C-Left, DC, ...) or, with literal, text.
    void SendKeys(const std::string& keys, bool literal = false);
    // The pane's text, one line per row.
    std::string Capture(bool withColours = false) const;
    // The same, row by row.
    std::vector<std::string> CaptureRows(bool withColours = false) const;
    // The pane's lines as a program wrote them: a line that the terminal
    // wrapped joined again, trailing blanks dropped.
    std::vector<std::string> WrittenLines() const;
    // The pane's characters, [row][column] from 0, trailing blanks kept.
    std::vector<std::vector<std::string>> Cells() const;
    // Waits until the pane's text holds the text; false after the timeout.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool WaitUntil(const std::function<bool(const std::string&)>& ready,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    std::string Tmux(const std::string& arguments) const;
    // Cursor column and row of the pane, from 1.
    std::pair<int, int> Cursor() const;
    // Resizes the window.
    void Resize(int columns, int rows);
    // From now on, every byte that programs send to the pane is appended to
    // the file; StopRecording ends it.
    void RecordOutput(const std::filesystem::path& file);
    void StopRecording();

private:
    std::string socket_;
    std::filesystem::path directory_;
};

// A terminfo entry compiled from its source into a directory of its own,
// for TERMINFO to point at; false when tic fails.
bool CompileTerminfo(const std::filesystem::path& terminfo, const std::string& source);

// A locale built with localedef from the system's definitions (package
// locales) into a directory of its own, for LOCPATH to point at, under the
// name "source.charmap" (fr_FR.ISO-8859-1); false when localedef fails.
bool BuildLocale(const std::filesystem::path& locpath, const std::string& source, const std::string& charmap);

// The bytes a process has read so far (rchar of /proc/PID/io): the sign
// that keys sent to its terminal have been taken.
std::uint64_t BytesReadBy(int pid);

}  // namespace testing_support
