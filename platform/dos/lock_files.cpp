#include "platform/dos/lock_files.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"
#include "platform/program/write_all.h"
#include "platform/text/number_text.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// Locks and moves

namespace {

// About a minute of tries, counted rather than timed: a clock that a test
// or a user has frozen must not make the wait endless.
constexpr int kLockTries = 600;
constexpr long kLockPauseNs = 100'000'000;

// Whether the user who owns a file is a member of its group (the group's
// own users, or those whose first group it is).
bool OwnerIsInGroup(uid_t owner, gid_t group) {
    std::vector<char> buffer(16384);
    struct passwd user {};
    struct passwd* found = nullptr;
    while (getpwuid_r(owner, &user, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found == nullptr) return false;
    if (user.pw_gid == group) return true;
    std::string name = user.pw_name;
    struct group members {};
    struct group* known = nullptr;
    while (getgrgid_r(group, &members, buffer.data(), buffer.size(), &known) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (known == nullptr) return false;
    for (char** member = members.gr_mem; *member != nullptr; ++member)
        if (name == *member) return true;
    return false;
}

// Why a regular file at hostPath may not be a lock or sequence file: one
// with other names (writing it would write them), or one of a user outside
// the node's sharing, or (a lock) one that users outside its group may
// write. Empty when it may.
std::string WhyRefused(const struct stat& st, const std::string& hostPath, bool isLock) {
    if (st.st_nlink != 1) return "it has other names (hard links)";
    if (isLock && (st.st_mode & S_IWOTH) != 0) return "users outside its group may write it";
    if (st.st_uid == geteuid() || st.st_uid == 0) return {};
    struct stat dir {};
    if (stat(HostDirectoryPart(hostPath).c_str(), &dir) == 0 && st.st_uid == dir.st_uid) return {};
    if ((st.st_mode & S_IWGRP) != 0 && OwnerIsInGroup(st.st_uid, st.st_gid)) return {};
    return "a user outside the node's sharing owns it";
}

// Opens the existing entry at hostPath for reading and writing, only once
// what stands there has been judged without opening it (O_PATH): a link is
// ELOOP, a directory EISDIR, any other entry that is no regular file
// EACCES; a regular file that WhyRefused refuses is EACCES with why said.
// ENOENT when nothing is there. errno, or 0.
int OpenJudged(const std::string& hostPath, bool isLock, int& fd, std::string& why) {
    fd = -1;
    int probe = open(hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (probe < 0) return errno;
    struct stat st {};
    int error = fstat(probe, &st) != 0 ? errno : 0;
    close(probe);
    if (error != 0) return error;
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EACCES;
    if (why = WhyRefused(st, hostPath, isLock); !why.empty()) return EACCES;
    fd = open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Still the file judged, and still one to take.
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        close(fd);
        fd = -1;
        return ENOENT;
    }
    if (why = WhyRefused(opened, hostPath, isLock); !why.empty()) {
        close(fd);
        fd = -1;
        return EACCES;
    }
    return 0;
}

// Opens (or makes) a lock file: never through a link, only a regular file
// (EACCES for any other entry), never one that OpenJudged refuses (why
// says why). A new one shared by a group belongs to the directory's group.
// errno, or 0.
int OpenLockFile(const std::string& hostPath, mode_t mode, gid_t group, int& fd, std::string& why) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (mode & S_IWGRP) {
                [[maybe_unused]] int shared = fchown(fd, static_cast<uid_t>(-1), group);
            }
            // The mode is set as meant: the umask (022 for most users) would
            // take the group's write away from a file its group must share,
            // and every other member's run would then be refused it.
            fchmod(fd, mode);
            return 0;
        }
        if (errno != EEXIST) return errno;
        int error = OpenJudged(hostPath, true, fd, why);
        if (error == ENOENT) continue;  // gone meanwhile: made anew
        if (error != 0) return error == ELOOP || error == EISDIR ? EACCES : error;
        struct stat st {};
        // A lock of our own from before the group shared the directory (or
        // the file) is widened for the group.
        if (fstat(fd, &st) == 0 && (mode & S_IWGRP) && st.st_uid == geteuid() &&
            ((st.st_mode & 0660) != 0660 || st.st_gid != group)) {
            [[maybe_unused]] int shared = fchown(fd, static_cast<uid_t>(-1), group);
            fchmod(fd, (st.st_mode & 07777) | mode);
        }
        return 0;
    }
    return EACCES;
}

// What the screen says of a lock or sequence file that is refused: which,
// why, and what to do.
std::string RefusedProblem(const std::string& what, const std::string& hostPath, const std::string& why) {
    return "the " + what + " " + hostPath + " is refused: " + why +
           "; remove it (the next run makes a new one of its own)";
}

// The mode a new lock file takes, and the group it is given: 0660 and the
// group of sharedLike (the directory's when there is none) when that group
// may write it, else 0600.
mode_t SharingMode(const std::string& hostDirectory, const std::string& sharedLike, gid_t& group) {
    struct stat st {};
    bool shared = false;
    if (!sharedLike.empty()) {
        shared = lstat(sharedLike.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWGRP);
    } else {
        shared = stat(hostDirectory.empty() ? "." : hostDirectory.c_str(), &st) == 0 && (st.st_mode & S_IWGRP);
    }
    group = st.st_gid;
    return shared ? 0660 : 0600;
}

bool SameOpenFile(int a, int b) {
    struct stat one {
    }, other{};
    return a >= 0 && b >= 0 && fstat(a, &one) == 0 && fstat(b, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace

bool IsRefusedStateFile(const std::string& hostPath, bool isLock) {
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !WhyRefused(st, hostPath, isLock).empty();
}

int LockFile::Lock(const std::string& hostDirectory, const std::string& name, std::string& problem,
                   const std::string& sharedLike, const LockFile* heldAlready) {
    Unlock();
    hostPath_ = JoinHost(hostDirectory, name);
    gid_t group = 0;
    mode_t mode = SharingMode(hostDirectory, sharedLike, group);
    std::string why;
    if (int error = OpenLockFile(hostPath_, mode, group, fd_, why); error != 0) {
        fd_ = -1;
        problem = !why.empty() ? RefusedProblem("lock file", hostPath_, why)
                               : "the lock file " + hostPath_ + " cannot be opened (" +
                                     DosErrorMeaning(DosErrorFromErrno(error, DosRequest::Create, hostPath_)) + ")";
        return AccessDenied;
    }
    // An flock is held by one open file: a second open of the same lock by
    // this process would wait on itself.
    if (heldAlready != nullptr && IsFileOf(*heldAlready)) return DosOk;
    for (int tries = 0; tries < kLockTries; ++tries) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return DosOk;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        struct timespec pause {
            0, kLockPauseNs
        };
        nanosleep(&pause, nullptr);
    }
    Unlock();
    problem = "another run has held the lock file " + hostPath_ + " for a minute";
    return AccessDenied;
}

std::int64_t LockFile::StampNow() {
    struct stat st {};
    if (fd_ < 0 || futimens(fd_, nullptr) != 0 || fstat(fd_, &st) != 0) return 0;
    return st.st_mtime;
}

bool LockFile::IsFileOf(const LockFile& other) const { return SameOpenFile(fd_, other.fd_); }

void LockFile::Unlock() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int DirectoryLock::Lock(std::string_view dosDirectory, std::string& problem) {
    if (held_) return DosOk;
    int error = file_.Lock(HostDirectoryOf(dosDirectory), ".quillox.lock", problem);
    held_ = error == DosOk;
    return error;
}

// ---------------------------------------------------------------------------
// Sequence files

SequenceFile::~SequenceFile() { Close(); }

void SequenceFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    lock_.Unlock();
}

std::string SequenceLockName(std::string_view fileName) {
    std::string name(fileName);
    return (name.starts_with('.') ? "" : ".") + name + ".lock";
}

int SequenceFile::OpenLocked(std::string_view dosName) {
    Close();
    hostPath_ = ResolvePath(dosName);
    if (hostPath_.empty()) return PathNotFound;
    // The lock is a file of our own beside it: anyone who may read the
    // sequence file could hold an flock on that.
    std::string directory, name;
    SplitHostPath(hostPath_, directory, name);
    problem_.clear();
    // Shared by whoever shares the sequence file.
    if (int error = lock_.Lock(directory, SequenceLockName(name), problem_, hostPath_); error != DosOk) return error;
    int error = OpenFile(false, 0, 0);
    if (error != DosOk) Close();
    return error;
}

int SequenceFile::OpenShared(std::string_view dosDirectory, std::string_view name, const SequenceFile* held) {
    Close();
    std::string directory = HostDirectoryOf(dosDirectory);
    if (directory.empty()) return PathNotFound;
    hostPath_ = JoinHost(directory, name);
    problem_.clear();
    if (int error = lock_.Lock(directory, SequenceLockName(name), problem_, {}, held ? &held->lock_ : nullptr);
        error != DosOk)
        return error;
    gid_t group = 0;
    mode_t mode = SharingMode(directory, {}, group);
    int error = OpenFile(true, mode, group);
    if (error != DosOk) Close();
    return error;
}

// Opens the sequence file, made when it is missing: as a lock file is
// (likeItsLock, with that mode and group), else with 0644 less the umask.
int SequenceFile::OpenFile(bool likeItsLock, mode_t mode, gid_t group) {
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        std::string why;
        int error = 0;
        if (likeItsLock) {
            error = OpenLockFile(hostPath_, mode, group, fd_, why);
        } else {
            error = OpenJudged(hostPath_, false, fd_, why);
            if (error == ENOENT) {
                // Made once; a run that makes it at the same moment wins,
                // and this one opens that file.
                fd_ = open(hostPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (fd_ < 0 && errno == EEXIST) continue;
                error = fd_ < 0 ? errno : 0;
            }
        }
        if (!why.empty()) problem_ = RefusedProblem("sequence file", hostPath_, why);
        if (error != 0) {
            fd_ = -1;
            return DosErrorFromErrno(error, DosRequest::Open, hostPath_);
        }
    }
    return fd_ < 0 ? AccessDenied : DosOk;
}

bool SequenceFile::Read(std::uint32_t& value, bool& damaged) {
    char text[64];
    ssize_t got = pread(fd_, text, sizeof text, 0);
    StoredSerial stored =
        SerialFromFileText(std::string_view(text, got > 0 ? static_cast<std::size_t>(got) : 0), value);
    damaged = stored == StoredSerial::Damaged;
    return stored == StoredSerial::Known;
}

int SequenceFile::Write(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x\r\n", value);
    std::string_view line(text, 10);
    if (int error = WriteAllAt(fd_, line, 0); error != 0) return DosErrorFromErrno(error, DosRequest::Write, hostPath_);
    int error = ftruncate(fd_, static_cast<off_t>(line.size())) != 0 ? errno : SyncFile(fd_);
    if (error != 0) return DosErrorFromErrno(error, DosRequest::Write, hostPath_);
    return DosOk;
}

namespace {

// What opening or making the entry at hostPath (the file named what) would
// meet, as a lock file is opened or made: Refused when something is there
// that is not to be taken, Unwritable when this user may not write it, or
// may not make it where directoryError (errno, or 0) says.
StateFileVerdict JudgeEntry(const std::string& hostPath, const std::string& what, int directoryError,
                            std::string& problem) {
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0) {
        int error = errno != ENOENT ? errno : directoryError;
        if (error == 0) return StateFileVerdict::Usable;
        problem = "the " + what + " " + hostPath + " cannot be made (" +
                  DosErrorMeaning(DosErrorFromErrno(error, DosRequest::Create, hostPath)) + ")";
        return StateFileVerdict::Unwritable;
    }
    std::string why = S_ISLNK(st.st_mode)    ? "it is a symbolic link"
                      : S_ISDIR(st.st_mode)  ? "it is a directory"
                      : !S_ISREG(st.st_mode) ? "it is no regular file"
                                             : WhyRefused(st, hostPath, true);
    if (!why.empty()) {
        problem = RefusedProblem(what, hostPath, why);
        return StateFileVerdict::Refused;
    }
    if (access(hostPath.c_str(), R_OK | W_OK) != 0) {
        problem = "the " + what + " " + hostPath + " cannot be opened (" +
                  DosErrorMeaning(DosErrorFromErrno(errno, DosRequest::Open, hostPath)) + ")";
        return StateFileVerdict::Unwritable;
    }
    return StateFileVerdict::Usable;
}

}  // namespace

StateFileVerdict JudgeSharedSequenceFile(std::string_view dosDirectory, std::string_view name, std::string& problem) {
    std::string directory = HostDirectoryOf(dosDirectory);
    if (directory.empty()) {
        problem = "its directory " + std::string(dosDirectory) + " is not there";
        return StateFileVerdict::Unwritable;
    }
    int directoryError = access(directory.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    std::string lockProblem, fileProblem;
    StateFileVerdict lock =
        JudgeEntry(JoinHost(directory, SequenceLockName(name)), "lock file", directoryError, lockProblem);
    StateFileVerdict file = JudgeEntry(JoinHost(directory, name), "sequence file", directoryError, fileProblem);
    // A refusal is said first: it is not to be waited out.
    for (StateFileVerdict verdict : {StateFileVerdict::Refused, StateFileVerdict::Unwritable}) {
        if (lock == verdict) problem = lockProblem;
        else if (file == verdict) problem = fileProblem;
        else continue;
        return verdict;
    }
    return StateFileVerdict::Usable;
}

StoredSerial PeekSharedSequenceFile(std::string_view dosDirectory, std::string_view name, std::uint32_t& value) {
    std::string directory = HostDirectoryOf(dosDirectory);
    if (directory.empty()) return StoredSerial::None;
    int fd = open(JoinHost(directory, name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return StoredSerial::None;
    struct stat st {};
    char text[64];
    ssize_t got = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? pread(fd, text, sizeof text, 0) : -1;
    close(fd);
    if (got < 0) return StoredSerial::None;
    return SerialFromFileText(std::string_view(text, static_cast<std::size_t>(got)), value);
}

bool IsSharedSequenceFile(std::string_view dosName, std::string_view dosDirectory, std::string_view name) {
    std::string directory = HostDirectoryOf(dosDirectory);
    struct stat one {
    }, other{};
    return !directory.empty() && stat(ResolvePath(dosName).c_str(), &one) == 0 &&
           stat(JoinHost(directory, name).c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

}  // namespace platform
