/*
 * Supplies the host side of the file services: errno turned into DOS errors, paths split and
 * joined, files opened, links followed, hidden names made. Much of it rests on SplitHostPath,
 * whose directory part keeps its slash and is empty for a bare name; the parent check, link trust,
 * relative link targets and temporary names all use it. FollowLinks resolves the last name alone,
 * FollowEveryLink each component, and both ask IsTrustedLink before reading a target and answer a
 * refusal with an empty string. Results depend on the file system, the current directory and the
 * effective user, not on stored state.
 */
#include "platform/dos/host_path.h"

#include "platform/dos/host_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool ParentDirectoryExists(const std::string& hostPath) {
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    struct stat st {};
    return stat(directory.empty() ? "." : directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Errors with one meaning are mapped first, whatever the request; the rest fall to the request.
// EIO, for example, becomes DiskReadError for Read, DiskWriteError for Write or Close, and
// AccessDenied otherwise.
int DosErrorFromErrno(int err, DosRequest request, const std::string& hostPath) {
    switch (err) {
    case 0: return DosOk;
    case ENOENT:
        // Without a path there is no directory to look at, so the two "not found" errors cannot be
        // told apart.
        if (hostPath.empty()) return PathNotFound;
        return ParentDirectoryExists(hostPath) ? FileNotFound : PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return AccessDenied;
    case EMFILE:
    case ENFILE: return TooManyOpenFiles;
    case ENOMEM: return InsufficientMemory;
    case EEXIST: return FileExistsError;
    case EBADF: return FileNotOpen;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return DiskWriteError;
    default: break;
    }
    switch (request) {
    case DosRequest::Read: return DiskReadError;
    case DosRequest::Write:
    case DosRequest::Close: return DiskWriteError;
    default: return AccessDenied;
    }
}

std::string WithoutTrailingSlashes(std::string hostPath) {
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
    return hostPath;
}

std::string LastComponent(const std::string& hostPath) {
    std::string path = WithoutTrailingSlashes(hostPath);
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostDirectoryPart(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // The slash of a root entry is the directory itself: "/x" gives "/", while "/a/x" gives "/a".
    return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

int OpenHostFile(const std::string& hostPath, int flags, mode_t mode, int& fd) {
    fd = open(hostPath.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    struct stat st {};
    // The kernel lets a directory be opened read-only, so the refusal has to be made here, after
    // the open.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        fd = -1;
        return EISDIR;
    }
    return 0;
}

std::string JoinHost(const std::string& directory, std::string_view name) {
    std::string path;
    JoinHost(directory, name, path);
    return path;
}

void JoinHost(const std::string& directory, std::string_view name, std::string& path) {
    // path is emptied before directory and name are read, so neither may refer to path's own
    // storage.
    path.clear();
    if (directory.empty() || directory == ".") {
        path += name;
        return;
    }
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    // A directory from SplitHostPath already ends in a slash and gets no second one; "/" and "x"
    // give "/x".
    if (directory.back() != '/') path += '/';
    path += name;
}

int OpenRegularFile(const std::string& hostPath, int extraFlags, int& fd) {
    struct stat st {};
    return OpenRegularFileAt(AT_FDCWD, hostPath, extraFlags, fd, st);
}

// One fstat tells a directory (EISDIR) from any other entry that is no
// regular file (ENOENT). O_NONBLOCK stays set: it changes nothing for a
// regular file.
int OpenRegularFileAt(int at, const std::string& name, int extraFlags, int& fd, struct stat& st) {
    fd = openat(at, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0) return errno;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        close(fd);
        fd = -1;
        return error;
    }
    return 0;
}

EntryIdentity IdentityOf(const struct stat& st) {
    EntryIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.known = true;
    identity.detailed = true;
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.modifiedSeconds = st.st_mtim.tv_sec;
    identity.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return identity;
}

void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name) {
    std::string::size_type slash = hostPath.find_last_of('/');
    // directory + name is always the original path again: "/x" gives "/" and "x", "dir/" gives
    // "dir/" and "". directory is assigned before hostPath is read for the name, so the two must
    // be different strings.
    directory = slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
    name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

std::string RandomPart() {
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the clock's nanoseconds still make a name that
        // O_EXCL refuses to share.
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) * 6364136223846793005ULL ^
                                 static_cast<unsigned long long>(now.tv_sec);
        for (unsigned char& b : bytes) {
            // The top byte is taken each time, then the multiply and add stir the value for the
            // next one.
            b = static_cast<unsigned char>(mix >> 56);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string part;
    // The remainder picks the character: byte 62 leaves 26, which is "0".
    for (unsigned char b : bytes) part += kDigits[b % 36];
    return part;
}

bool IsTrustedLink(const std::string& hostPath, const struct stat& link) {
    // link must be the lstat status of the link itself; a stat would give the owner of the file it
    // leads to.
    if (link.st_uid == geteuid()) return true;
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    struct stat dir {};
    return stat(directory.empty() ? "." : directory.c_str(), &dir) == 0 && dir.st_uid == link.st_uid;
}

std::string FollowLinks(std::string hostPath, int* hops) {
    for (int hop = 0; hop < 40; ++hop) {
        // Stored before the entry is looked at, so a name that is no link reports 0 and one link
        // followed reports 1.
        if (hops != nullptr) *hops = hop;
        struct stat st {};
        // A failed lstat ends the walk as well, which lets the last name be one that does not
        // exist yet.
        if (lstat(hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hostPath;
        if (!IsTrustedLink(hostPath, st)) return {};
        char target[4096];
        ssize_t length = readlink(hostPath.c_str(), target, sizeof target - 1);
        if (length <= 0) return hostPath;
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/') {
            std::string directory, name;
            SplitHostPath(hostPath, directory, name);
            // A relative target counts from the directory of the link, not from the current one:
            // "/a/l" leading to "b" gives "/a/b".
            next = directory + next;
        }
        hostPath = next;
    }
    return hostPath;
}

std::string FollowEveryLink(const std::string& hostPath, int depth,
                            const std::function<bool(const std::string&)>& visit) {
    // Each link followed goes one call deeper, so this limit ends a link that leads back to
    // itself.
    if (depth > 40 || hostPath.empty()) return {};
    std::string done;
    if (hostPath.front() != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr) return {};
        // done holds the resolved part of the path, links already replaced; an empty done stands
        // for the root.
        done = here;
    }
    std::size_t at = 0;
    while (at <= hostPath.size()) {
        std::size_t slash = hostPath.find('/', at);
        if (slash == std::string::npos) slash = hostPath.size();
        std::string part = hostPath.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            std::size_t up = done.find_last_of('/');
            // Cutting the last name is enough because done holds no links that were left
            // unfollowed: "/a/b" becomes "/a", and "/a" becomes empty, the root.
            done = up == std::string::npos ? std::string() : done.substr(0, up);
            continue;
        }
        // visit sees the directory before the name in it is looked up. It can see one directory
        // more than once, since a relative link target is walked again from the start.
        if (visit && !visit(done.empty() ? "/" : done)) return {};
        std::string next = done + "/" + part;
        struct stat st {};
        if (lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (!IsTrustedLink(next, st)) return {};
            char target[4096];
            ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
            if (length <= 0) return {};
            std::string to(target, static_cast<std::size_t>(length));
            // With done "/a" and a link to "../x", the call walks "/a/../x" and returns "/x"; the
            // remaining parts are then added to that.
            next = FollowEveryLink(to.front() == '/' ? to : done + "/" + to, depth + 1, visit);
            if (next.empty()) return {};
            // The root goes back to its empty form, so that the next part joins as "/name" and not
            // "//name".
            if (next == "/") next.clear();
        }
        done = next;
    }
    return done.empty() ? "/" : done;
}

int SyncFile(int fd) {
    if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

std::string HiddenName(const std::string& name, const std::string& suffix) {
    // With NAME_MAX 255 and a suffix of 18 bytes, 236 bytes of the name remain beside the dot.
    // Only the name is cut; the suffix stays whole because it carries the process number and the
    // random part.
    std::size_t room = NAME_MAX > 1 + suffix.size() ? NAME_MAX - 1 - suffix.size() : 0;
    return "." + name.substr(0, std::min(name.size(), room)) + suffix;
}

int CreateHiddenTemporary(const std::string& hostFinalPath, unsigned hostMode, std::string& hostPath, int& fd) {
    std::string directory, name;
    SplitHostPath(hostFinalPath, directory, name);
    // A dot name ending in .tmp, which no tosser takes for a packet; the
    // process number tells a later run whose file it is, the random part
    // keeps anyone from planting something at the name first.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Placed in the final file's directory so that a rename can give it its name on the same
        // file system. Each attempt draws a new random part.
        hostPath = directory + HiddenName(name, "." + std::to_string(getpid()) + "." + RandomPart() + ".tmp");
        fd =
            open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(hostMode));
        if (fd >= 0) {
            // Held while the file is written: a later run takes a locked
            // file for a live writer's, whatever its process number says.
            flock(fd, LOCK_EX | LOCK_NB);
            // The caller now owns fd and the file: closing fd ends the lock, and the file has to
            // be renamed or unlinked.
            return 0;
        }
        // Only a taken name is worth another try; other errors go straight back to the caller.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace platform
