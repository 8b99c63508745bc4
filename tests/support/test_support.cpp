/*
 * Gives the tests files, directories, environments and child processes to work with, and takes
 * them away again. Commands go through one function that runs a shell line and collects its output
 * and exit code; the checks for installed tools and for the fixed clock are built on it, with
 * ShellQuote guarding the words put into the line. Temporary directories, mounts and environment
 * changes belong to objects whose destructors undo them, so they must live as long as the test
 * needs their effect. The rest picks apart output, logs and file attributes.
 */
#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillox-test.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // With an error code a failed removal doesn't throw, which would end the program from within a
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that can't be opened reads as an empty string, so a test that must tell the two apart has
// to check that the file exists.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void SetArrival(const std::filesystem::path& path, int secondsAfter) {
    struct utimbuf times {};
    // Counts from a fixed moment, so files keep their order in time whenever the tests run: 60
    // gives a time one minute after 0.
    times.actime = times.modtime = 1700000000 + secondsAfter;
    utime(path.c_str(), &times);
}

bool SetDosAttrib(const std::filesystem::path& path, unsigned attr) {
    // Room for "0x", five hex digits and the ending zero.
    char value[8];
    std::snprintf(value, sizeof value, "0x%x", attr);
    return SetDosAttribValue(path, value);
}

bool SetDosAttribValue(const std::filesystem::path& path, const std::string& value) {
    // Stores the text without an ending zero; false also covers a file system that takes no user
    // attributes.
    return setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

std::optional<std::string> SambaDosAttrib(const std::string& version, unsigned attr) {
    // Debian's own python3: python3-samba is installed for it alone.
    RunResult run = RunIn("/", "/usr/bin/python3 " + ShellQuote(SAMBA_DOSATTRIB_SCRIPT) + " " + ShellQuote(version) +
                                   " " + std::to_string(attr) + " 2>/dev/null");
    std::string value;
    if (run.exitCode != 0 || run.output.empty() || run.output.size() % 2 != 0) return std::nullopt;
    // The script's output is read as two hex digits for each byte: "3078" becomes "0x".
    for (std::size_t i = 0; i < run.output.size(); i += 2)
        value.push_back(static_cast<char>(std::stoi(run.output.substr(i, 2), nullptr, 16)));
    return value;
}

std::string SambaMissing() { return ToolMissing("Samba's Python modules", "python3-samba"); }

// Collects standard output only; error output goes wherever the test's own goes unless the command
// redirects it. The command isn't quoted here, so callers quote their own arguments.
RunResult RunIn(const std::filesystem::path& directory, const std::string& commandLine) {
    std::string command = "cd " + ShellQuote(directory.string()) + " && " + commandLine;
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    int status = pclose(pipe);
    // Follows the shell's custom for a child ended by a signal: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

SmallFileSystem::SmallFileSystem(const std::filesystem::path& at, const std::string& size) : at_(at) {
    std::filesystem::create_directories(at);
    // Mounting needs root. Otherwise mounted_ stays false and the directory is an ordinary one
    // without the size limit.
    mounted_ = geteuid() == 0 && mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // Detaches at once even if a file in it is still open, where a plain unmount would fail as
    // busy.
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
}

std::vector<std::string> ListDirectory(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so names are sorted for comparing.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character, so overlapping finds count: "aa" is in "aaa" twice.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool HasLine(const std::string& output, const std::string& line) {
    for (const std::string& shown : SplitCrLf(output))
        if (shown == line) return true;
    return false;
}

bool HasLineStarting(const std::string& output, const std::string& start) {
    for (const std::string& shown : SplitCrLf(output))
        if (shown.starts_with(start)) return true;
    return false;
}

// A closing line end adds no empty last line: "a\r\n" gives one line, "a\r\nb" two. A lone line
// feed stays inside its line.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
}

// Changes a to z only, whatever the locale; bytes above 127 stay as they are.
std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool HaveTool(const std::string& tool) {
    return RunIn("/", "command -v " + ShellQuote(tool) + " >/dev/null 2>&1").exitCode == 0;
}

std::string ToolMissing(const std::string& tool, const std::string& package) {
    return tool + " is not installed (Debian package " + package + "; make test installs it)";
}

std::string FixedClockPreload() {
    // $LIB is the dynamic loader's own: the library of the program's kind.
    return std::string(FIXED_CLOCK_SHIM) + " /usr/$LIB/faketime/libfaketime.so.1";
}

std::string CallList(const std::vector<std::string>& calls) {
    std::string list;
    for (const std::string& call : calls) list += (list.empty() ? "" : ",") + call;
    return list;
}

// The bracket keeps "open" from counting "openat(" as well. A call that never occurs has no entry
// in the map.
std::map<std::string, int> CountCalls(const std::filesystem::path& log, const std::vector<std::string>& calls) {
    std::map<std::string, int> counts;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);)
        for (const std::string& call : calls)
            if (line.starts_with(call + "(")) ++counts[call];
    return counts;
}

std::string WithFixedClock(const std::string& libraries) { return libraries + " " + FixedClockPreload(); }

std::string FixedClock(const std::string& moment) {
    // The quotes keep the shell from expanding $LIB, which must reach the loader as written. The
    // result is a prefix, ending in a blank, for a command line.
    return "FAKETIME=" + ShellQuote(moment) + " LD_PRELOAD=" + ShellQuote(FixedClockPreload()) + " ";
}

bool HaveFixedClock() {
    // Tried once per process, by asking date for the year under the fixed clock; the answer is
    // then kept.
    static const bool fixed =
        RunIn("/", "env TZ=UTC " + FixedClock("1991-01-05 14:37:09") + "date +%Y 2>/dev/null").output == "1991\n";
    return fixed;
}

ScopedEnvironment::ScopedEnvironment(const std::vector<std::string>& variables) {
    // Copied into strings first, because clearenv drops the list being read.
    for (char** v = environ; *v != nullptr; ++v) saved_.emplace_back(*v);
    clearenv();
    for (const std::string& v : variables) {
        std::size_t equals = v.find('=');
        setenv(v.substr(0, equals).c_str(), v.substr(equals + 1).c_str(), 1);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // Clearing first also removes variables that the test added itself.
    clearenv();
    for (const std::string& v : saved_) {
        std::size_t equals = v.find('=');
        setenv(v.substr(0, equals).c_str(), v.substr(equals + 1).c_str(), 1);
    }
}

ScopedVariable::ScopedVariable(const std::string& name, const char* value) : name_(name) {
    // Copied before the change, since getenv's pointer may not outlast it. A null value removes
    // the variable.
    if (const char* old = std::getenv(name.c_str())) old_ = old;
    if (value != nullptr) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
}

ScopedVariable::~ScopedVariable() {
    // Without an old value the variable didn't exist, which is not the same as being empty.
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

std::string ShellQuote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) {
        // A quote can't stand inside single quotes, so they are closed, an escaped quote is added
        // and they open again: it's becomes 'it'\''s'.
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

}  // namespace testing_support

namespace platform {

// GoogleTest finds this through the argument's namespace, so it must stay in platform.
void PrintTo(const DosDate& date, std::ostream* out) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u (day %u)", unsigned{date.year}, unsigned{date.month},
                  unsigned{date.day}, unsigned{date.dayOfWeek});
    *out << text;
}

}  // namespace platform
