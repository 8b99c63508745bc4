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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---------------------------------------------------------------------------
// Locks and moves

namespace {

// About a minute of tries, counted rather than timed: a clock that a test
// or a user has frozen must not make the wait endless.
constexpr int kLockTries = 600;
constexpr long kLockPauseNs = 100'000'000;

// Opens (or makes) a lock file: never through a link, only a regular file
// (EACCES for any other entry). A new one shared by a group belongs to the
// directory's group. errno, or 0.
int OpenLockFile(const std::string& hostPath, mode_t mode, gid_t group, int& fd) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (mode & S_IWGRP) {
                [[maybe_unused]] int shared = fchown(fd, static_cast<uid_t>(-1), group);
            }
            fchmod(fd, mode);  // the umask takes nothing from the group
            return 0;
        }
        if (errno != EEXIST) return errno;
        fd = open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                // A lock of our own from before the group shared the
                // directory (or the file) is widened for the group.
                if ((mode & S_IWGRP) && st.st_uid == geteuid() && ((st.st_mode & 0660) != 0660 || st.st_gid != group)) {
                    [[maybe_unused]] int shared = fchown(fd, static_cast<uid_t>(-1), group);
                    fchmod(fd, (st.st_mode & 07777) | mode);
                }
                return 0;
            }
            close(fd);
            fd = -1;
            return EACCES;
        }
        if (errno == ELOOP) return EACCES;
        if (errno != ENOENT) return errno;
    }
    return EACCES;
}

}  // namespace

int LockFile::Lock(const std::string& hostDirectory, const std::string& name, std::string& problem,
                   const std::string& sharedLike) {
    Unlock();
    hostPath_ = JoinHost(hostDirectory, name);
    struct stat dir {};
    bool shared = false;
    if (!sharedLike.empty()) {
        shared = lstat(sharedLike.c_str(), &dir) == 0 && S_ISREG(dir.st_mode) && (dir.st_mode & S_IWGRP);
    } else {
        shared = stat(hostDirectory.empty() ? "." : hostDirectory.c_str(), &dir) == 0 && (dir.st_mode & S_IWGRP);
    }
    mode_t mode = shared ? 0660 : 0600;
    if (int error = OpenLockFile(hostPath_, mode, dir.st_gid, fd_); error != 0) {
        fd_ = -1;
        problem = "the lock file " + hostPath_ + " cannot be opened (" +
                  DosErrorMeaning(DosErrorFromErrno(error, DosRequest::Create, hostPath_)) + ")";
        return AccessDenied;
    }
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
    if (int error = lock_.Lock(directory, "." + name + ".lock", problem_, hostPath_); error != DosOk) return error;
    for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
        fd_ = open(hostPath_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) {
            // Made once; a run that makes it at the same moment wins, and
            // this one opens that file.
            fd_ = open(hostPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd_ < 0 && errno == EEXIST) continue;
        }
        if (fd_ < 0) return DosErrorFromErrno(errno, DosRequest::Open, hostPath_);
    }
    if (fd_ < 0) return AccessDenied;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return AccessDenied;
    }
    return DosOk;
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

}  // namespace platform
