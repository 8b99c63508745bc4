/*
 * Finds or makes a program's per-user state directory, creates files that are missing, and judges
 * files by their owner, mode and path before a caller relies on them. Nothing is remembered
 * between calls: each function asks the file system anew, so an answer holds only for the moment
 * it was given. DOS names go through ResolvePath first, and failures come back as DOS error
 * numbers. CheckFileOnce foretells what MakeFileOnce and then a locked open of a sequence file
 * would meet, so its rules have to stay in step with those in lock_files.cpp.
 */
#include "platform/dos/state_files.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/host_files.h"
#include "platform/dos/host_path.h"
#include "platform/dos/lock_files.h"
#include "platform/program/dos_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Each missing directory of the path made 0700; an existing one is left
// as it is. False when one cannot be made.
bool MakePrivateDirectories(const std::string& hostPath) {
    // The prefix grows by one component a turn: "/a/b" gives "/a", then, with no slash left, the
    // whole path. Starting at 1 passes over the root's own slash.
    for (std::size_t slash = hostPath.find('/', 1);; slash = hostPath.find('/', slash + 1)) {
        std::string part = hostPath.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos || slash + 1 == hostPath.size()) break;
    }
    struct stat st {};
    // EEXIST may have come from a plain file or from another user's directory, so the last
    // component is looked at again.
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string UserStateDirectory(std::string_view program, bool make) {
    std::string base = GetEnvironmentValue("XDG_STATE_HOME");
    if (!base.starts_with('/')) {
        std::string home = GetEnvironmentValue("HOME");
        if (!home.starts_with('/')) return {};
        base = JoinHost(WithoutTrailingSlashes(home), ".local/state");
    }
    std::string directory = JoinHost(WithoutTrailingSlashes(base), program);
    if (!make) {
        struct stat st {};
        // Only ENOENT names a directory that could still be made; on any other error, such as a
        // parent that may not be searched, the answer is empty.
        if (stat(directory.c_str(), &st) != 0) return errno == ENOENT ? directory + "/" : std::string();
        if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
        return directory + "/";
    }
    if (!MakePrivateDirectories(directory)) return {};
    return directory + "/";
}

int MakeFileOnce(std::string_view dosName, unsigned hostMode) {
    std::string hostPath = ResolvePath(dosName);
    if (hostPath.empty()) return PathNotFound;
    int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, hostMode);
    if (fd >= 0) {
        close(fd);
        return DosOk;
    }
    // With O_EXCL even a dangling link counts as existing, so DosOk does not promise a regular
    // file.
    if (errno == EEXIST) return DosOk;
    return DosErrorFromErrno(errno, DosRequest::Create, hostPath);
}

namespace {

// The directory, or the first one above it, in which users other than its
// owner and root may add, remove or rename entries (its group or others may
// write it, and it is not sticky): empty when there is none.
std::string DirectoryOthersMayChange(std::string directory) {
    for (;;) {
        struct stat st {};
        // A directory that cannot be examined is reported as if others could change it.
        if (stat(directory.c_str(), &st) != 0) return directory;
        // Mode 1777 passes because of its sticky bit, while 0775 is returned at once.
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) return directory;
        if (directory == "/" || directory == ".") return {};
        directory = HostDirectoryPart(directory);
    }
}

}  // namespace

int CheckTrustedFile(const TextReader& file, std::string_view dosName, std::string& problem) {
    struct stat st {};
    if (!file.Status(st)) return FileNotOpen;
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        problem = "another user owns it";
        return AccessDenied;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        problem = "its group or other users may write it";
        return AccessDenied;
    }
    // Whoever may change a directory on the way may put his own file at
    // the name at any moment.
    std::string open;
    // Returning false reports a directory that others may change; its name stays in open, which is
    // tested before end so that the message can name it.
    std::string end = FollowEveryLink(ResolvePath(dosName), 0, [&open](const std::string& directory) {
        open = DirectoryOthersMayChange(directory);
        return open.empty();
    });
    if (!open.empty()) {
        problem = "the directory " + open + " on the way to it may be written by users other than its owner";
        return AccessDenied;
    }
    struct stat there {};
    if (end.empty()) {
        problem = "a link on the way to it was made by another user";
        return AccessDenied;
    }
    // Device and inode together identify a file, so a rename or replacement since the open shows
    // up here.
    if (stat(end.c_str(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
        problem = "another file took its name while it was opened";
        return AccessDenied;
    }
    return DosOk;
}

int CheckFileOnce(std::string_view dosName, bool directoryMayBeMade) {
    std::string hostPath = ResolvePath(dosName);
    if (hostPath.empty()) return PathNotFound;
    std::string prefix, name;
    SplitHostPath(hostPath, prefix, name);
    std::string directory = HostDirectoryPart(hostPath);
    struct stat dir {};
    if (stat(directory.c_str(), &dir) != 0) return directoryMayBeMade && errno == ENOENT ? DosOk : PathNotFound;
    bool writable = access(directory.c_str(), W_OK | X_OK) == 0;
    // The lock file beside it is made when missing.
    struct stat lock {};
    std::string lockPath = directory + "/" + SequenceLockName(name);
    // An existing lock file is enough in a directory this user cannot write; a missing one could
    // not be made there.
    if (!writable && lstat(lockPath.c_str(), &lock) != 0) return AccessDenied;
    if (IsRefusedStateFile(lockPath, true)) return AccessDenied;
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0) return writable ? DosOk : AccessDenied;
    // lstat leaves the link unfollowed, so it gets the same ELOOP that OpenJudged gives.
    if (S_ISLNK(st.st_mode)) return DosErrorFromErrno(ELOOP, DosRequest::Open, hostPath);
    if (S_ISDIR(st.st_mode)) return DosErrorFromErrno(EISDIR, DosRequest::Open, hostPath);
    if (!S_ISREG(st.st_mode) || IsRefusedStateFile(hostPath, false)) return AccessDenied;
    return access(hostPath.c_str(), R_OK | W_OK) == 0 ? DosOk : AccessDenied;
}

}  // namespace platform
