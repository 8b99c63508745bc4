// Preloaded into the poster by a test: when the poster has read the
// directory named by LATE_TICKET_DIR for the first time (its ticket
// search), a ticket and its file arrive there, as a mailer would bring them
// in the middle of a run. With CHANGED_FILE, the file at that path is
// replaced by a new one (another inode, the same name) when the poster
// writes down the moves it owes: a file that changed since it was read.
// With SWAP_AT_OPEN=NAME, the first time the poster opens an entry of that
// name, the shell command SWAP_COMMAND runs first: a directory renamed or
// a file replaced between the poster's lookup and its open. With
// SWAP_BACK_COMMAND too, that one runs right after the open: what was
// opened is no longer at the name when the poster looks at it again. With
// SWAP_AT_RENAME=NAME, SWAP_COMMAND runs before the first rename of an
// entry of that name: a directory renamed away in the middle of the moves.
// With KILL_AT_PACKET_NAME=before (or after), the poster is killed just
// before (after) a packet takes its name by a rename or a link; with
// KILL_AT_PACKET_NAME=owed-name, just before it takes the owed name of a
// packet away. With PAUSE_AT_PACKET_NAME=DIR, just before a packet takes
// its name the poster writes "paused" into the FIFO DIR/paused and waits
// for a line from the FIFO DIR/go: the test decides what happens while the
// finished packet waits. With NO_NOREPLACE, a rename that must not replace fails with EINVAL, as on a
// file system that has no such rename.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

DIR* gWatched = nullptr;
bool gArrived = false;

void Arrive(const std::string& directory, const char* name, const char* text) {
    std::string path = directory + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, text, std::strlen(text));
    (void)ignored;
    close(fd);
}

bool gSwapBackOwed = false;

// Runs the shell command named by the variable, in a shell without this shim.
void RunCommandOf(const char* variable) {
    const char* command = std::getenv(variable);
    unsetenv("LD_PRELOAD");
    if (command != nullptr && std::system(command) != 0) std::fprintf(stderr, "%s failed\n", variable);
}

// Runs SWAP_COMMAND (once) when path's last part is the name that the
// variable gives.
void SwapBefore(const char* variable, const char* path) {
    static bool swapped = false;
    const char* wanted = std::getenv(variable);
    if (swapped || wanted == nullptr || path == nullptr) return;
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, wanted) != 0) return;
    swapped = true;
    RunCommandOf("SWAP_COMMAND");
    gSwapBackOwed = std::getenv("SWAP_BACK_COMMAND") != nullptr;
}

void SwapBeforeOpen(const char* path) { SwapBefore("SWAP_AT_OPEN", path); }

// Runs SWAP_BACK_COMMAND after the open that SwapBeforeOpen ran before.
int SwapBackAfterOpen(int fd) {
    if (!gSwapBackOwed) return fd;
    gSwapBackOwed = false;
    int saved = errno;
    RunCommandOf("SWAP_BACK_COMMAND");
    errno = saved;
    return fd;
}

int ModeOf(int flags, va_list args) { return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, int) : 0; }

}  // namespace

#define SHIM_OPEN(name)                                                     \
    extern "C" int name(const char* path, int flags, ...) {                 \
        using Open = int (*)(const char*, int, ...);                        \
        static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, #name)); \
        va_list args;                                                       \
        va_start(args, flags);                                              \
        int mode = ModeOf(flags, args);                                     \
        va_end(args);                                                       \
        SwapBeforeOpen(path);                                               \
        return SwapBackAfterOpen(real(path, flags, mode));                  \
    }
#define SHIM_OPENAT(name)                                                       \
    extern "C" int name(int at, const char* path, int flags, ...) {             \
        using OpenAt = int (*)(int, const char*, int, ...);                     \
        static OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, #name)); \
        va_list args;                                                           \
        va_start(args, flags);                                                  \
        int mode = ModeOf(flags, args);                                         \
        va_end(args);                                                           \
        SwapBeforeOpen(path);                                                   \
        return SwapBackAfterOpen(real(at, path, flags, mode));                  \
    }
SHIM_OPEN(open)
SHIM_OPEN(open64)
SHIM_OPENAT(openat)
SHIM_OPENAT(openat64)

extern "C" int __open_2(const char* path, int flags) {
    SwapBeforeOpen(path);
    return open(path, flags);
}

extern "C" int __openat_2(int at, const char* path, int flags) {
    SwapBeforeOpen(path);
    return openat(at, path, flags);
}

extern "C" DIR* opendir(const char* name) {
    using OpenDir = DIR* (*)(const char*);
    static OpenDir real = reinterpret_cast<OpenDir>(dlsym(RTLD_NEXT, "opendir"));
    DIR* dir = real(name);
    const char* wanted = std::getenv("LATE_TICKET_DIR");
    char given[PATH_MAX], target[PATH_MAX];
    if (dir != nullptr && wanted != nullptr && !gArrived && gWatched == nullptr && realpath(name, given) &&
        realpath(wanted, target) && std::strcmp(given, target) == 0)
        gWatched = dir;
    return dir;
}

extern "C" int closedir(DIR* dir) {
    using CloseDir = int (*)(DIR*);
    static CloseDir real = reinterpret_cast<CloseDir>(dlsym(RTLD_NEXT, "closedir"));
    if (dir == gWatched) {
        gWatched = nullptr;
        gArrived = true;
        std::string directory = std::getenv("LATE_TICKET_DIR");
        Arrive(directory, "late.tic", "Area late\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile LATE.ZIP\r\nDesc late\r\n");
        Arrive(directory, "LATE.ZIP", "late");
    }
    return real(dir);
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    SwapBefore("SWAP_AT_RENAME", from);
    int result = real(from, to);
    const char* changed = std::getenv("CHANGED_FILE");
    std::string target = to;
    if (result == 0 && changed != nullptr && target.ends_with("/.quillox.moves")) {
        unlink(changed);
        std::string path = changed;
        std::string directory = path.substr(0, path.find_last_of('/'));
        Arrive(directory, path.substr(path.find_last_of('/') + 1).c_str(), "another file");
    }
    return result;
}

namespace {

// A packet's own name: ends in .pkt in any letter case.
bool IsPacketName(const char* path) {
    std::size_t length = std::strlen(path);
    return length > 4 && strcasecmp(path + length - 4, ".pkt") == 0;
}

void KillAt(const char* moment, const char* target) {
    const char* when = std::getenv("KILL_AT_PACKET_NAME");
    if (when != nullptr && std::strcmp(when, moment) == 0 && IsPacketName(target)) kill(getpid(), SIGKILL);
}

// The handshake of PAUSE_AT_PACKET_NAME: each FIFO's open waits for the
// test's end of it, so the order is the test's, whatever the timing. Once
// a run: the first name a packet takes.
void PauseBeforePacketName(const char* target) {
    static bool paused = false;
    const char* directory = std::getenv("PAUSE_AT_PACKET_NAME");
    if (paused || directory == nullptr || !IsPacketName(target)) return;
    paused = true;
    int saved = errno;
    std::string said = std::string(directory) + "/paused", go = std::string(directory) + "/go";
    int fd = open(said.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t ignored = write(fd, "paused\n", 7);
        (void)ignored;
        close(fd);
    }
    fd = open(go.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char c = 0;
        while (read(fd, &c, 1) == 1 && c != '\n') {
        }
        close(fd);
    }
    errno = saved;
}

}  // namespace

extern "C" int renameat2(int fromAt, const char* from, int toAt, const char* to, unsigned flags) {
    using Rename2 = int (*)(int, const char*, int, const char*, unsigned);
    static Rename2 real = reinterpret_cast<Rename2>(dlsym(RTLD_NEXT, "renameat2"));
    SwapBefore("SWAP_AT_RENAME", from);
    if ((flags & RENAME_NOREPLACE) != 0 && std::getenv("NO_NOREPLACE") != nullptr) {
        errno = EINVAL;
        return -1;
    }
    KillAt("before", to);
    PauseBeforePacketName(to);
    int result = real(fromAt, from, toAt, to, flags);
    if (result == 0) KillAt("after", to);
    return result;
}

extern "C" int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static Unlink real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    const char* when = std::getenv("KILL_AT_PACKET_NAME");
    std::size_t length = std::strlen(path);
    if (when != nullptr && std::strcmp(when, "owed-name") == 0 && length > 5 &&
        std::strcmp(path + length - 5, ".owed") == 0)
        kill(getpid(), SIGKILL);
    return real(path);
}

extern "C" int link(const char* from, const char* to) {
    using Link = int (*)(const char*, const char*);
    static Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    KillAt("before", to);
    PauseBeforePacketName(to);
    int result = real(from, to);
    if (result == 0) KillAt("after", to);
    return result;
}
