// A file that lines are added to at its end, as a log is: opened for
// appending, never truncated, made when missing under the safe-creation
// rule, and only ever a regular file.
#pragma once

#include <cstdint>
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
    // or a directory at the name is refused, and so is a file with more than
    // one link or, in a directory other users may write, a file of another
    // user (the directory's owner aside, when it is sticky). DOS error 0, or the error.
    [[nodiscard]] int Open(std::string_view dosName);
    // Adds the bytes in one write, so that the lines of two runs never
    // mix. DOS error 0, or the error.
    [[nodiscard]] int Append(std::string_view bytes);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

private:
    int fd_ = -1;
};

// Whether AppendFile::Open would take the name, found without opening,
// creating or writing anything: DOS error 0, or the error Open would give
// (a link, a FIFO, a directory, another user's file where others may write,
// a missing directory).
[[nodiscard]] int CheckAppendFile(std::string_view dosName);

// A write past the file-size limit fails with an error instead of ending
// the process.
void IgnoreFileSizeSignal();

// Whether the running user may make a new entry in the directory: DOS error
// 0, 3 when it is missing, 5 when it takes no new entry from this user.
[[nodiscard]] int CanCreateIn(std::string_view dosDirectory);

// The process number, as the logs of the FTN tools show it.
long ProcessNumber();

// What the kernel's clock for file times says now (seconds since 1970), as
// a file made now would be stamped: read from a file in memory that has no
// name anywhere, so nothing is written in any file system. 0 when it cannot
// be had.
std::int64_t FileSystemNow();

}  // namespace platform
