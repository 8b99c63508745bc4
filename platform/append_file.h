// A file that lines are added to at its end, as a log is: opened for
// appending, never truncated, made when missing under the safe-creation
// rule, and only ever a regular file.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class AppendFile {
public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile() { Close(); }

    // Opens the file for appending, making it (mode 0644 less the umask)
    // when there is none: a new file is written first under a hidden name
    // nobody can guess and then linked to its name, so nothing planted at
    // the name is followed or truncated. A symbolic link, a FIFO, a device
    // or a directory at the name is refused. DOS error 0, or the error.
    [[nodiscard]] int Open(std::string_view dosName);
    // Adds the bytes in one write, so that the lines of two runs never
    // mix. DOS error 0, or the error.
    [[nodiscard]] int Append(std::string_view bytes);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

private:
    int fd_ = -1;
};

// Whether the running user may make a new entry in the directory: DOS error
// 0, 3 when it is missing, 5 when it takes no new entry from this user.
[[nodiscard]] int CanCreateIn(std::string_view dosDirectory);

// The process number, as the logs of the FTN tools show it.
long ProcessNumber();

// A private directory for what a run must build without leaving it in the
// node (made 0700 under TMPDIR, else /tmp), removed with what it holds when
// the object ends.
class ScratchDirectory {
public:
    ScratchDirectory() = default;
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory() { Remove(); }

    // Makes the directory; its host path with a closing "/", or the run
    // ends with the run-time error report.
    const std::string& Make(std::string_view routine);
    void Remove();

private:
    std::string path_;
};

}  // namespace platform
