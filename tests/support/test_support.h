// Helpers for tests that work on real files and run the built programs.
#pragma once

#include "platform/dos/dos_clock.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Ctrl-Z, the byte that ends a DOS text file before its physical end.
inline const std::string CtrlZText = "\x1A";

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// Sets the modification time to a number of seconds after a fixed moment, to
// give files an arrival order.
void SetArrival(const std::filesystem::path& path, int secondsAfter);
// Stores a DOS attribute byte the way Wine and older Samba do ("0x22").
// False when the file system takes no user extended attributes.
bool SetDosAttrib(const std::filesystem::path& path, unsigned attr);
// Stores a value of user.DOSATTRIB as it is; false as above.
bool SetDosAttribValue(const std::filesystem::path& path, const std::string& value);
// The value Samba stores in user.DOSATTRIB for an attribute word, packed at
// test time by Samba's own code (tests/support/samba_dosattrib.py, Debian's
// python3-samba): of info version "1" to "5", or the old "text". Nothing
// when python3-samba is not installed; SambaMissing() says so.
std::optional<std::string> SambaDosAttrib(const std::string& version, unsigned attr);
std::string SambaMissing();

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output
};

// Runs a shell command line in a directory and collects its standard output.
RunResult RunIn(const std::filesystem::path& directory, const std::string& commandLine);

// The file names in a directory, sorted.
std::vector<std::string> ListDirectory(const std::filesystem::path& directory);

// Splits text at CR LF.
std::vector<std::string> SplitCrLf(const std::string& text);

// Whether a CR LF line of output is that line, or starts so.
bool HasLine(const std::string& output, const std::string& line);
bool HasLineStarting(const std::string& output, const std::string& start);

// How often what stands in text.
// The calls as strace's -e trace= takes them ("rename,unlink").
std::string CallList(const std::vector<std::string>& calls);

// How often each of the calls stands in an strace log (strace -o LOG).
std::map<std::string, int> CountCalls(const std::filesystem::path& log, const std::vector<std::string>& calls);

std::size_t Count(const std::string& text, const std::string& what);

std::string ShellQuote(const std::string& s);

// True when the command is on the PATH. A test that needs a missing tool
// fails with ToolMissing's message instead of running on.
bool HaveTool(const std::string& tool);
std::string ToolMissing(const std::string& tool, const std::string& package);

// Environment assignments (for env) that fix the clock of a program and of
// everything it starts at the moment ("1991-01-05 14:37:09"): libfaketime
// preloaded, as the faketime command would, but with no process in between
// (the exit code is the program's own) and nothing shared in /dev/shm that
// a killed process could leave behind for a later one of its number. A
// test's own LD_PRELOAD keeps the clock by naming FixedClockPreload() too.
std::string FixedClock(const std::string& moment);
std::string FixedClockPreload();

// A test's own preload libraries, the fixed clock kept beside them.
std::string WithFixedClock(const std::string& libraries);
// False, once a test has said why, when libfaketime does not fix the clock.
bool HaveFixedClock();

// The process environment replaced by exactly these NAME=value texts for as
// long as it lives, so that nothing depends on the host's environment.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::string>& variables);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::string> saved_;
};

// One environment variable set (or, for nullptr, removed) for as long as
// it lives; its old value, or its absence, comes back after.
class ScopedVariable {
public:
    ScopedVariable(const std::string& name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// a..z made A..Z, as the installer's fields store directories.
std::string UpperCase(std::string s);

// A small file system of its own (tmpfs of a size such as "64k") mounted on
// a directory for as long as it lives, to fill a disk on purpose. Needs
// root; mounted() says whether it could be had.
class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path& at, const std::string& size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

// The current directory changed for as long as it lives.
class InDirectory {
public:
    explicit InDirectory(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace testing_support

namespace platform {
// How a failed comparison shows a date: "1991-01-05 (day 6)".
void PrintTo(const DosDate& date, std::ostream* out);
}  // namespace platform
