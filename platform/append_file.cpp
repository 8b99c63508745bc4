/*
 * Opens files for appending without following or truncating what stands at the name, tests whether
 * a directory takes new entries, and manages a temporary directory for one run. AppendFile::Open
 * alternates between opening an existing file and linking a new empty one to the name, until one
 * of them settles the matter; Append then writes through the descriptor kept in the object. Both
 * classes release what they hold before they take something new, and again on destruction.
 */
#include "platform/append_file.h"

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The existing file at the name, opened for appending: only a regular file
// that is not a link. DOS error 0, FileNotFound when there is no entry.
int OpenExisting(const std::string& hostPath, int& fd) {
    // O_NOFOLLOW makes a link at the name fail with ELOOP, and O_NONBLOCK keeps a FIFO without a
    // reader from hanging the open. The type is checked on the open descriptor, so the file tested
    // is the file written.
    fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return AccessDenied;
        return DosErrorFromErrno(errno, DosRequest::Open, hostPath);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return AccessDenied;
    }
    // Writes wait as they do for any regular file.
    fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return DosOk;
}

}  // namespace

int AppendFile::Open(std::string_view dosName) {
    Close();
    std::string hostPath = ResolvePath(dosName);
    // A further round is needed when the name was missing, whether this run or another has filled
    // it since. The limit ends the loop if the file keeps vanishing between link and open.
    for (int attempt = 0; attempt < 10; ++attempt) {
        int error = OpenExisting(hostPath, fd_);
        if (error != FileNotFound) return error;
        // None yet: a new empty file takes the name, unless another run
        // made one meanwhile, which is then opened.
        std::string temporary;
        int fd = -1;
        if (int made = CreateTemporaryFile(hostPath, 0644, temporary, fd); made != DosOk) return made;
        close(fd);
        // Unlike a rename, link never replaces an existing entry: it fails with EEXIST, and the
        // next round opens or refuses what is there.
        int linked = link(temporary.c_str(), hostPath.c_str()) == 0 ? 0 : errno;
        unlink(temporary.c_str());
        if (linked != 0 && linked != EEXIST) return DosErrorFromErrno(linked, DosRequest::Create, hostPath);
    }
    return AccessDenied;
}

int AppendFile::Append(std::string_view bytes) {
    if (fd_ < 0) return FileNotOpen;
    while (!bytes.empty()) {
        ssize_t written = write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? DosErrorFromErrno(errno, DosRequest::Write) : DiskWriteError;
        // After a short write only the remainder is sent; an interrupted call is repeated whole.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return DosOk;
}

void AppendFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int CanCreateIn(std::string_view dosDirectory) {
    std::string hostPath = ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PathNotFound;
    return access(hostPath.c_str(), W_OK | X_OK) == 0 ? DosOk : AccessDenied;
}

long ProcessNumber() { return static_cast<long>(getpid()); }

const std::string& ScratchDirectory::Make(std::string_view routine) {
    Remove();
    const char* base = std::getenv("TMPDIR");
    // A relative TMPDIR is ignored. mkdtemp replaces the six X's inside this string, which is
    // therefore the real path afterwards.
    std::string pattern = (base != nullptr && *base == '/' ? std::string(base) : std::string("/tmp")) +
                          "/quillox.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        ThrowDosError(DosErrorFromErrno(errno, DosRequest::Create, pattern), routine, pattern);
    path_ = pattern + "/";
    return path_;
}

void ScratchDirectory::Remove() {
    if (path_.empty()) return;
    if (DIR* dir = opendir(path_.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Removes files only, one level deep; rmdir needs the directory empty, so no
            // subdirectories may be made in it.
            if (name != "." && name != "..") unlink((path_ + name).c_str());
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
    path_.clear();
}

}  // namespace platform
