/*
 * Writes, reads, sets aside and removes small files at host paths, and tells which entry stands at
 * one. A write fills and syncs a hidden temporary beside the target before renaming it over the
 * name, so a reader of the name finds the old bytes or the new ones, not a mix. Writing, setting
 * aside and removing end in SyncDirectory, whose own failure is not reported. Both readers open
 * first and share ReadToEnd, ReadOwnFile judging the open file in between. No state is kept
 * between calls.
 */
#include "platform/dos/host_files.h"

#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"
#include "platform/program/write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string JoinHostPath(const std::string& hostDirectory, std::string_view name) {
    return JoinHost(hostDirectory, name);
}

void SyncDirectory(const std::string& hostDirectory) {
    // SplitHostPath gives an empty directory for a bare name, which here means the current
    // directory.
    int fd = open(hostDirectory.empty() ? "." : hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int WriteFileDurably(const std::string& hostPath, std::string_view bytes) {
    std::string temporary;
    int fd = -1;
    if (int error = CreateHiddenTemporary(hostPath, 0600, temporary, fd); error != 0)
        return DosErrorFromErrno(error, DosRequest::Create, temporary);
    int failed = WriteAll(fd, bytes);
    // Synced before the rename: otherwise a crash could leave the final name on the disk with its
    // content missing.
    if (failed == 0) failed = SyncFile(fd);
    // The descriptor is closed in any case, but the first error is the one kept.
    if (close(fd) != 0 && failed == 0) failed = errno;
    if (failed == 0 && rename(temporary.c_str(), hostPath.c_str()) != 0) failed = errno;
    if (failed != 0) {
        unlink(temporary.c_str());
        return DosErrorFromErrno(failed, DosRequest::Write, hostPath);
    }
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    SyncDirectory(directory);
    return DosOk;
}

namespace {

// Appends everything from fd up to its end; false on a read error.
bool ReadToEnd(int fd, std::string& bytes) {
    char block[4096];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0;
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

}  // namespace

bool ReadHostFile(const std::string& hostPath, std::string& bytes) {
    int fd = -1;
    if (OpenRegularFile(hostPath, O_NOFOLLOW, fd) != 0) return false;
    // Cleared only after the open, so bytes keeps its old content when the file cannot be opened;
    // after a read error it holds the part read so far.
    bytes.clear();
    bool whole = ReadToEnd(fd, bytes);
    close(fd);
    return whole;
}

OwnFile ReadOwnFile(const std::string& hostPath, std::string& bytes, std::string& why) {
    bytes.clear();
    int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return OwnFile::Absent;
        why = errno == ELOOP ? "it is a link" : "it cannot be opened (" + std::string(std::strerror(errno)) + ")";
        return OwnFile::Untrusted;
    }
    struct stat st {};
    // Judged on the descriptor, so the file checked is the file read even if the name changes
    // hands meanwhile. The first reason found wins: mode 0644 passes, 0664 is refused for its
    // group write bit. A non-empty why marks the refusal, so callers must pass it in empty.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "it is no regular file";
    else if (st.st_uid != geteuid()) why = "another user owns it (user " + std::to_string(st.st_uid) + ")";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = "others may write it";
    else if (st.st_nlink != 1) why = "it has other names (hard links)";
    if (!why.empty()) {
        close(fd);
        return S_ISREG(st.st_mode) && st.st_uid != geteuid() ? OwnFile::OtherUser : OwnFile::Untrusted;
    }
    bool whole = ReadToEnd(fd, bytes);
    close(fd);
    if (whole) return OwnFile::Read;
    why = "it cannot be read";
    return OwnFile::Untrusted;
}

bool SameHostDirectory(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // stat follows links, so a link to a directory equals that directory. One S_ISDIR is enough,
    // since equal device and inode mean the same entry.
    return !a.empty() && !b.empty() && stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SetAside(const std::string& hostPath, std::string& asPath) {
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    // HiddenName adds a dot itself, so one leading dot is dropped first: "a" and ".a" both become
    // ".a.PID.RANDOM.set-aside". asPath is filled in even when the rename fails.
    asPath = directory + HiddenName(name.starts_with('.') ? name.substr(1) : name,
                                    "." + std::to_string(getpid()) + "." + RandomPart() + ".set-aside");
    if (rename(hostPath.c_str(), asPath.c_str()) != 0) return false;
    SyncDirectory(directory);
    return true;
}

int HostLinkCount(const std::string& hostPath) {
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0 ? static_cast<int>(st.st_nlink) : 0;
}

EntryIdentity IdentifyHostEntry(const std::string& hostPath) {
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0 ? IdentityOf(st) : EntryIdentity{};
}

int LookAtHostEntry(const std::string& hostPath, EntryIdentity& identity) {
    identity = {};
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0) return DosErrorFromErrno(errno, DosRequest::Open, hostPath);
    identity = IdentityOf(st);
    return DosOk;
}

bool RemoveDurably(const std::string& hostPath) {
    // A file already absent counts as removed, and the directory is still synced.
    if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return false;
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    SyncDirectory(directory);
    return true;
}

bool HostEntryExists(const std::string& hostPath) {
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0;
}

}  // namespace platform
