#include "platform/dos/append_file.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"
#include "platform/program/write_all.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Whether an existing log may be taken: a regular file with one link, and in
// a directory that other users may write, only the running user's own (or,
// in a sticky directory, the directory owner's, as the kernel's rule for
// such directories has it), so that nobody's planted file gets our lines.
// errno: EACCES when it may not be taken, ENOTDIR when its directory is
// gone; 0 when it may.
// Whether the running user may make a new entry in a host directory (not
// read as a DOS name again): ENOTDIR when it is no directory, EACCES when it
// takes no new entry; 0 when it may.
int CanCreateInHost(const std::string& hostDirectory) {
    struct stat st {};
    if (stat(hostDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
    return access(hostDirectory.c_str(), W_OK | X_OK) == 0 ? 0 : EACCES;
}

int TakenAsLog(const struct stat& file, const std::string& hostPath) {
    if (!S_ISREG(file.st_mode) || file.st_nlink != 1) return EACCES;
    struct stat dir {};
    if (stat(HostDirectoryPart(hostPath).c_str(), &dir) != 0) return ENOTDIR;
    if ((dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 || file.st_uid == geteuid()) return 0;
    if ((dir.st_mode & S_ISVTX) != 0 && file.st_uid == dir.st_uid) return 0;
    return EACCES;
}

// The existing file at the name, opened for appending: only a file that
// TakenAsLog takes, never through a link (EACCES). errno, or 0.
int OpenExisting(const std::string& hostPath, int& fd) {
    fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP ? EACCES : errno;
    struct stat st {};
    int error = fstat(fd, &st) != 0 ? EACCES : TakenAsLog(st, hostPath);
    if (error != 0) {
        close(fd);
        fd = -1;
        return error;
    }
    // Writes wait as they do for any regular file.
    fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return 0;
}

}  // namespace

int CheckAppendFile(std::string_view dosName) {
    std::string hostPath = ResolvePath(dosName);
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0) {
        if (errno != ENOENT) return DosErrorFromErrno(errno, DosRequest::Open, hostPath);
        return DosErrorFromErrno(CanCreateInHost(HostDirectoryPart(hostPath)), DosRequest::Create);
    }
    if (int error = TakenAsLog(st, hostPath); error != 0) return DosErrorFromErrno(error, DosRequest::Open, hostPath);
    return access(hostPath.c_str(), W_OK) == 0 ? DosOk : AccessDenied;
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

int AppendFile::Open(std::string_view dosName) {
    Close();
    std::string hostPath = ResolvePath(dosName);
    for (int attempt = 0; attempt < 10; ++attempt) {
        int error = DosErrorFromErrno(OpenExisting(hostPath, fd_), DosRequest::Open, hostPath);
        if (error != FileNotFound) return error;
        // None yet: a new empty file takes the name, unless another run
        // made one meanwhile, which is then opened.
        std::string temporary;
        int fd = -1;
        if (int made = CreateHiddenTemporary(hostPath, 0644, temporary, fd); made != 0)
            return DosErrorFromErrno(made, DosRequest::Create, temporary);
        close(fd);
        int linked = link(temporary.c_str(), hostPath.c_str()) == 0 ? 0 : errno;
        unlink(temporary.c_str());
        if (linked != 0 && linked != EEXIST) return DosErrorFromErrno(linked, DosRequest::Create, hostPath);
    }
    return AccessDenied;
}

int AppendFile::Append(std::string_view bytes) {
    if (fd_ < 0) return FileNotOpen;
    if (int error = WriteAll(fd_, bytes); error != 0) return DosErrorFromErrno(error, DosRequest::Write);
    return DosOk;
}

void AppendFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int CanCreateIn(std::string_view dosDirectory) {
    std::string hostPath = ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
    return DosErrorFromErrno(CanCreateInHost(hostPath), DosRequest::Create);
}

long ProcessNumber() { return static_cast<long>(getpid()); }

std::int64_t FileSystemNow() {
    int fd = memfd_create("quillox-now", MFD_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    std::int64_t now = futimens(fd, nullptr) == 0 && fstat(fd, &st) == 0 ? st.st_mtime : 0;
    close(fd);
    return now;
}

}  // namespace platform
