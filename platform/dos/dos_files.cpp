#include "platform/dos/dos_files.h"

#include "platform/dos/dos_names.h"
#include "platform/program/exit_cleanup.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

std::string LastComponent(const std::string& hostPath) {
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AttributeFromXattr(const std::string& hostPath, std::uint8_t& attr) {
    char value[32] = {};
    ssize_t length = getxattr(hostPath.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    if (length <= 2 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
    value[length] = '\0';
    char* end = nullptr;
    unsigned long parsed = std::strtoul(value + 2, &end, 16);
    if (end == value + 2) return false;
    attr = static_cast<std::uint8_t>(parsed & 0xFF);
    return true;
}

// Read-only is what nobody may write: a file this user may not write, and
// one without any write permission bit, which DOS would refuse even to root.
bool NobodyMayWrite(const std::string& hostPath, const struct stat& st) {
    return faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0;
}

std::uint8_t AttributesFromStat(const std::string& hostPath, const struct stat& st) {
    std::uint8_t attr = 0;
    if (AttributeFromXattr(hostPath, attr)) {
        // Stored attributes add to what the host allows, never take away.
        if (S_ISREG(st.st_mode) && NobodyMayWrite(hostPath, st)) attr |= AttrReadOnly;
        return attr;
    }
    if (S_ISDIR(st.st_mode)) return AttrDirectory;
    if (!S_ISREG(st.st_mode)) return AttrSystem;
    attr = AttrArchive;
    if (NobodyMayWrite(hostPath, st)) attr |= AttrReadOnly;
    if (LastComponent(hostPath).starts_with('.')) attr |= AttrHidden;
    return attr;
}

// An entry is found unless it carries hidden, system or directory bits that
// the mask does not ask for.
bool AdmittedByMask(std::uint8_t attr, std::uint8_t mask) {
    const std::uint8_t special = AttrHidden | AttrSystem | AttrDirectory;
    return (attr & special & ~mask) == 0;
}

struct Hit {
    SearchRec rec;
    struct timespec mtime;
};

bool ArrivedEarlier(const Hit& a, const Hit& b) {
    if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
    if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec < b.mtime.tv_nsec;
    return a.rec.name < b.rec.name;
}

// Opens a file, as DOS would: a directory is no file to open (error 5).
int OpenHostFile(const std::string& hostPath, int flags, mode_t mode, int& fd) {
    fd = open(hostPath.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) return DosErrorFromErrno(errno, (flags & O_CREAT) ? DosRequest::Create : DosRequest::Open, hostPath);
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        fd = -1;
        return AccessDenied;
    }
    return DosOk;
}

bool EntryExistsHost(const std::string& hostPath) {
    struct stat st {};
    return lstat(hostPath.c_str(), &st) == 0;
}

std::string JoinHost(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory == ".") return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// Opens a file that is read as text: without blocking, so that a FIFO or a
// device cannot hang the program, and only when it is a regular file; any
// other kind of entry counts as not found.
int OpenRegularFile(const std::string& hostPath, int extraFlags, int& fd) {
    if (int error = OpenHostFile(hostPath, O_RDONLY | O_NONBLOCK | extraFlags, 0, fd); error != DosOk) {
        // A link met with O_NOFOLLOW is no file to read.
        return error == PathNotFound && errno == ELOOP ? FileNotFound : error;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        fd = -1;
        return FileNotFound;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return DosOk;
}

void SplitHostPath(const std::string& hostPath, std::string& directory, std::string& name) {
    std::string::size_type slash = hostPath.find_last_of('/');
    directory = slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
    name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// Eight small letters and digits that nobody can guess.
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
            b = static_cast<unsigned char>(mix >> 56);
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string part;
    for (unsigned char b : bytes) part += kDigits[b % 36];
    return part;
}

bool IsRandomPart(std::string_view text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// The host directory of a DOS directory name ("" is the current one).
std::string HostDirectory(std::string_view dosDirectory) {
    return ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
}

bool IsTrustedLink(const std::string& hostPath, const struct stat& link) {
    // As the kernel's protected_symlinks rule: a link made by this user, or
    // by the owner of the directory it stands in.
    if (link.st_uid == geteuid()) return true;
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    struct stat dir {};
    return stat(directory.empty() ? "." : directory.c_str(), &dir) == 0 && dir.st_uid == link.st_uid;
}

// The link at hostPath followed to the name it finally leads to, which
// need not exist yet; a name that is no link is its own end. Empty when a
// link on the way is not to be trusted.
std::string FollowLinks(std::string hostPath) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hostPath;
        if (!IsTrustedLink(hostPath, st)) return {};
        char target[4096];
        ssize_t length = readlink(hostPath.c_str(), target, sizeof target - 1);
        if (length <= 0) return hostPath;
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/') {
            std::string directory, name;
            SplitHostPath(hostPath, directory, name);
            next = directory + next;
        }
        hostPath = next;
    }
    return hostPath;
}

// hostPath with every link on the way followed, each one under the link
// rule (not only the last name's); empty when one of them fails it.
std::string FollowEveryLink(const std::string& hostPath, int depth = 0) {
    if (depth > 40 || hostPath.empty()) return {};
    std::string done;
    if (hostPath.front() != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr) return {};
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
            done = up == std::string::npos ? std::string() : done.substr(0, up);
            continue;
        }
        std::string next = done + "/" + part;
        struct stat st {};
        if (lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (!IsTrustedLink(next, st)) return {};
            char target[4096];
            ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
            if (length <= 0) return {};
            std::string to(target, static_cast<std::size_t>(length));
            next = FollowEveryLink(to.front() == '/' ? to : done + "/" + to, depth + 1);
            if (next.empty()) return {};
            if (next == "/") next.clear();
        }
        done = next;
    }
    return done.empty() ? "/" : done;
}

// Gives a new file the owner and group of the one it replaces; false when
// this user may not (only root gives a file to another user).
bool KeepOwner(int fd, const struct stat& old) {
    struct stat made {};
    if (fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid) return true;
    return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Writes all of text to fd; errno on failure, 0 when it is all there.
int WriteAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return ENOSPC;
        done += static_cast<std::size_t>(wrote);
    }
    return 0;
}

// "." + name + suffix, the name cut so that the whole fits in a directory
// entry (NAME_MAX bytes), whatever the length of the name it hides.
std::string HiddenName(const std::string& name, const std::string& suffix) {
    std::size_t room = NAME_MAX > 1 + suffix.size() ? NAME_MAX - 1 - suffix.size() : 0;
    return "." + name.substr(0, std::min(name.size(), room)) + suffix;
}

}  // namespace

int CreateTemporaryFile(const std::string& hostFinalPath, unsigned hostMode, std::string& hostPath, int& fd) {
    std::string directory, name;
    SplitHostPath(hostFinalPath, directory, name);
    // A dot name ending in .tmp, which no tosser takes for a packet; the
    // process number tells a later run whose file it is, the random part
    // keeps anyone from planting something at the name first.
    for (int attempt = 0; attempt < 100; ++attempt) {
        hostPath = directory + HiddenName(name, "." + std::to_string(getpid()) + "." + RandomPart() + ".tmp");
        fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(hostMode));
        if (fd >= 0) {
            // Held while the file is written: a later run takes a locked
            // file for a live writer's, whatever its process number says.
            flock(fd, LOCK_EX | LOCK_NB);
            return DosOk;
        }
        if (errno != EEXIST) return DosErrorFromErrno(errno, DosRequest::Create, hostPath);
    }
    return FileExistsError;
}

namespace {

// One of this user's own regular files, which no process holds locked: a
// writer of another PID namespace or host, whose process number says
// nothing here, still holds its lock.
bool IsAbandonedTemporary(const std::string& hostPath) {
    struct stat named {}, opened {};
    if (lstat(hostPath.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != geteuid()) return false;
    int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool abandoned = fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                     flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return abandoned;
}

}  // namespace

void RemoveStaleTemporaryFiles(std::string_view dosDirectory, std::string_view finalNamePattern) {
    std::string hostDirectory = HostDirectory(dosDirectory);
    std::vector<std::string> stale;
    int read = ScanDirectory(hostDirectory, [&](std::string_view entry) {
        // "." + final name + "." + process + "." + random part + ".tmp"
        if (!entry.starts_with('.') || !entry.ends_with(".tmp")) return;
        std::string_view rest = entry.substr(1, entry.size() - 5);
        std::size_t dot = rest.find_last_of('.');
        if (dot == std::string_view::npos || !IsRandomPart(rest.substr(dot + 1))) return;
        rest = rest.substr(0, dot);
        dot = rest.find_last_of('.');
        if (dot == std::string_view::npos) return;
        std::string_view process = rest.substr(dot + 1);
        if (process.empty() || process.size() > 9 ||
            process.find_first_not_of("0123456789") != std::string_view::npos)
            return;
        if (!MatchesWildcard(finalNamePattern, rest.substr(0, dot))) return;
        pid_t pid = static_cast<pid_t>(std::stol(std::string(process)));
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(entry);
    });
    if (read != DosOk) return;  // no directory: nothing left behind in it
    for (const std::string& entry : stale) {
        std::string hostPath = JoinHost(hostDirectory, entry);
        if (IsAbandonedTemporary(hostPath)) unlink(hostPath.c_str());
    }
}

std::uint8_t DosAttributesOf(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return 0;
    return AttributesFromStat(hostPath, st);
}

// ---------------------------------------------------------------------------
// Directory search

int DirectorySearch::FindFirst(std::string_view dosPattern, std::uint8_t mask, SearchRec& rec) {
    hits_.clear();
    next_ = 0;
    // A directory typed with its separator ("/srv/ftn/in/") is that
    // directory; a root alone has no entry to find, as on DOS.
    while (dosPattern.size() > 1 && (dosPattern.back() == '/' || dosPattern.back() == '\\') &&
           dosPattern[dosPattern.size() - 2] != ':')
        dosPattern.remove_suffix(1);
    std::string_view directory, pattern;
    SplitDosName(dosPattern, directory, pattern);
    if (pattern.empty()) return NoMoreFiles;

    std::vector<Hit> found;
    if (!HasWildcard(pattern)) {
        // One name: found by its spelling, or case-insensitively, and judged
        // by its attributes.
        std::string hostPath = ResolvePath(dosPattern);
        struct stat st {};
        if (stat(hostPath.c_str(), &st) != 0)
            return DosErrorFromErrno(errno, DosRequest::Open, hostPath);
        std::uint8_t attr = AttributesFromStat(hostPath, st);
        if (!AdmittedByMask(attr, mask)) return FileNotFound;
        found.push_back({{LastComponent(hostPath), static_cast<std::uint64_t>(st.st_size), attr},
                         st.st_mtim});
    } else {
        std::string hostDirectory = ResolvePath(directory.empty() ? std::string_view(".") : directory);
        int read = ScanDirectory(hostDirectory, [&](std::string_view name) {
            if (!MatchesWildcard(pattern, name)) return;
            std::string hostPath = JoinHost(hostDirectory, std::string(name));
            struct stat st {};
            if (stat(hostPath.c_str(), &st) != 0) return;
            std::uint8_t attr = AttributesFromStat(hostPath, st);
            if (!AdmittedByMask(attr, mask)) return;
            found.push_back({{std::string(name), static_cast<std::uint64_t>(st.st_size), attr}, st.st_mtim});
        });
        if (read != DosOk) return read;
        std::sort(found.begin(), found.end(), ArrivedEarlier);
    }
    if (found.empty()) return NoMoreFiles;
    hits_.reserve(found.size());
    for (Hit& hit : found) hits_.push_back(std::move(hit.rec));
    return FindNext(rec);
}

int DirectorySearch::FindNext(SearchRec& rec) {
    if (next_ >= hits_.size()) return NoMoreFiles;
    rec = hits_[next_++];
    return DosOk;
}

// ---------------------------------------------------------------------------
// Text files

TextReader::~TextReader() { Close(); }

int TextReader::Open(std::string_view dosName) {
    Close();
    name_ = std::string(dosName);
    return OpenHost(ResolvePath(dosName), 0);
}

int TextReader::OpenEntry(std::string_view dosDirectory, std::string_view entryName) {
    Close();
    name_ = std::string(dosDirectory) + std::string(entryName);
    std::string hostPath = JoinHost(HostDirectory(dosDirectory), std::string(entryName));
    struct stat link {};
    if (lstat(hostPath.c_str(), &link) != 0) return DosErrorFromErrno(errno, DosRequest::Open, hostPath);
    if (!S_ISLNK(link.st_mode)) return OpenHost(hostPath, O_NOFOLLOW);
    // A link someone else planted here, or anywhere on the way, is not
    // followed.
    if (FollowLinks(hostPath).empty()) return FileNotFound;
    if (int error = OpenHost(hostPath, 0); error != DosOk) return error;
    // Still the link that was judged.
    struct stat again {};
    if (lstat(hostPath.c_str(), &again) != 0 || again.st_ino != link.st_ino || again.st_dev != link.st_dev) {
        Close();
        return FileNotFound;
    }
    return DosOk;
}

int TextReader::OpenHost(const std::string& hostPath, int extraFlags) {
    if (int error = OpenRegularFile(hostPath, extraFlags, fd_); error != DosOk) return error;
    pos_ = length_ = 0;
    atEnd_ = false;
    return DosOk;
}

void TextReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int TextReader::PeekByte() {
    if (pos_ < length_) return buffer_[pos_];
    if (atEnd_ || fd_ < 0) return -1;
    for (;;) {
        ssize_t got = read(fd_, buffer_, sizeof buffer_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Read), routine_, name_);
        pos_ = 0;
        length_ = static_cast<std::size_t>(got);
        if (got == 0) {
            atEnd_ = true;
            return -1;
        }
        return buffer_[0];
    }
}

bool TextReader::Eof() {
    int c = PeekByte();
    return c < 0 || c == 0x1A;
}

void TextReader::ReadLine(std::string& line) {
    line.clear();
    ReadLineBytes([&line](unsigned char c) { line += static_cast<char>(c); });
}

// ---------------------------------------------------------------------------
// Byte files

ByteWriter::~ByteWriter() { Discard(); }

void ByteWriter::CreateTemporary(std::string_view dosFinalName, std::string_view routine) {
    if (int error = OpenTemporary(dosFinalName, routine); error != DosOk)
        ThrowDosError(error, routine_, dosFinalName);
}

int ByteWriter::OpenTemporary(std::string_view dosFinalName, std::string_view routine, unsigned hostMode) {
    Discard();
    routine_ = std::string(routine);
    std::string finalPath = ResolvePath(dosFinalName);
    if (finalPath.empty()) return PathNotFound;
    int fd = -1;
    if (int error = CreateTemporaryFile(finalPath, hostMode, hostPath_, fd); error != DosOk) return error;
    fd_ = fd;
    temporary_ = true;
    SetTemporaryFileToRemove(hostPath_.c_str());
    buffer_.clear();
    buffer_.reserve(16384);
    return DosOk;
}

void ByteWriter::CreateInMemory(std::string_view shownName, std::string_view routine) {
    Discard();
    routine_ = std::string(routine);
    hostPath_ = std::string(shownName);
    fd_ = memfd_create("quillox", MFD_CLOEXEC);
    if (fd_ < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Create, hostPath_), routine_, hostPath_);
    buffer_.clear();
    buffer_.reserve(16384);
}

std::vector<unsigned char> ByteWriter::ReadBack() {
    std::vector<unsigned char> bytes;
    unsigned char block[4096];
    for (off_t at = 0;;) {
        ssize_t got = pread(fd_, block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Read), routine_, hostPath_);
        if (got == 0) break;
        bytes.insert(bytes.end(), block, block + got);
        at += got;
    }
    CloseDescriptor();
    return bytes;
}

void ByteWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || closed_) ThrowDosError(FileNotOpen, routine_, hostPath_);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    if (buffer_.size() >= 16384) FlushBuffer();
}

void ByteWriter::FlushBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t wrote = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Write), routine_, hostPath_);
        if (wrote == 0) ThrowDosError(DiskWriteError, routine_, hostPath_);
        done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
}

void ByteWriter::Close() {
    if (fd_ < 0 || closed_) return;
    FlushBuffer();
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        ThrowDosError(DosErrorFromErrno(errno, DosRequest::Close), routine_, hostPath_);
    // The descriptor stays open for its lock until the file has its name.
    closed_ = true;
}

void ByteWriter::CloseDescriptor() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    closed_ = false;
}

int ByteWriter::SetAside() {
    if (!temporary_ || !hostPath_.ends_with(".tmp")) return FileNotOpen;
    std::string owed = hostPath_.substr(0, hostPath_.size() - 4) + ".owed";
    if (renameat2(AT_FDCWD, hostPath_.c_str(), AT_FDCWD, owed.c_str(), RENAME_NOREPLACE) != 0)
        return DosErrorFromErrno(errno, DosRequest::Create, owed);
    hostPath_ = owed;
    SetTemporaryFileToRemove(hostPath_.c_str());
    return DosOk;
}

std::size_t ByteWriter::WriteSome(const void* data, std::size_t size) {
    FlushBuffer();
    std::size_t done = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (done < size) {
        ssize_t wrote = write(fd_, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) break;
        if (wrote < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Write), routine_, hostPath_);
        if (wrote == 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    return done;
}

int ByteWriter::CommitReplacing(std::string_view dosName, bool keepOwner) {
    std::string target = ResolvePath(dosName);
    // The file replaced keeps its owner and group where this user may say
    // so (lchown: nothing at our temporary name is followed).
    // Only root may give a file to another user; for anyone else it stays
    // as made.
    struct stat old {};
    if (keepOwner && lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        [[maybe_unused]] int kept = lchown(hostPath_.c_str(), old.st_uid, old.st_gid);
    }
    if (rename(hostPath_.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno, DosRequest::Create, target);
    temporary_ = false;
    SetTemporaryFileToRemove(nullptr);
    CloseDescriptor();
    return DosOk;
}

int ByteWriter::CommitAs(std::string_view dosName) {
    std::string target = ResolvePath(dosName);
    // One step that never replaces an entry: the temporary name is gone the
    // moment the file has its name, so a record of the run can tell the two
    // apart. File systems without the no-replace rename get a hard link,
    // then the temporary name goes.
    if (renameat2(AT_FDCWD, hostPath_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return FileExistsError;
        if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno, DosRequest::Create, target);
        if (link(hostPath_.c_str(), target.c_str()) != 0) {
            if (errno == EEXIST) return FileExistsError;
            return DosErrorFromErrno(errno, DosRequest::Create, target);
        }
        unlink(hostPath_.c_str());
    }
    temporary_ = false;
    SetTemporaryFileToRemove(nullptr);
    // Only now is the lock on the file given up.
    CloseDescriptor();
    return DosOk;
}

void ByteWriter::Discard() {
    CloseDescriptor();
    if (temporary_) {
        unlink(hostPath_.c_str());
        SetTemporaryFileToRemove(nullptr);
    }
    temporary_ = false;
}

// ---------------------------------------------------------------------------
// Block reads, text writing, directories

int ByteReader::Open(std::string_view dosName) {
    Close();
    name_ = std::string(dosName);
    return OpenHostFile(ResolvePath(dosName), O_RDONLY, 0, fd_);
}

std::size_t ByteReader::Read(void* data, std::size_t size) {
    for (;;) {
        ssize_t got = read(fd_, data, size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Read), "BlockRead", name_);
        return static_cast<std::size_t>(got);
    }
}

void ByteReader::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

unsigned ByteReader::HostMode() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0) return 0644;
    return st.st_mode & 0777;
}

bool ByteReader::SameFileAs(std::string_view dosName) const {
    struct stat mine {}, other {};
    if (fd_ < 0 || fstat(fd_, &mine) != 0) return false;
    if (stat(ResolvePath(dosName).c_str(), &other) != 0) return false;
    return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

TextWriter::~TextWriter() { Discard(); }

void TextWriter::Create(std::string_view dosName, std::string_view routine) {
    name_ = std::string(dosName);
    routine_ = std::string(routine);
    text_.clear();
}

void TextWriter::WriteLine(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
}

void TextWriter::ThrowWithErrno(int err, const std::string& hostPath, DosRequest request) {
    ThrowDosError(DosErrorFromErrno(err, request, hostPath), routine_, name_);
}

void TextWriter::Close() {
    // A link is the user's own way of keeping the file elsewhere: the file
    // it leads to is the one replaced, and the link stays.
    std::string hostPath = ResolvePath(name_);
    if (hostPath.empty()) ThrowDosError(PathNotFound, routine_, name_);
    hostPath = FollowLinks(hostPath);
    if (hostPath.empty()) ThrowDosError(AccessDenied, routine_, name_);  // a link of someone else's
    struct stat old {};
    bool exists = lstat(hostPath.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) ThrowDosError(AccessDenied, routine_, name_);
    // Other names of the same file must see the new text too, but only
    // where nobody else may have given the file one of them.
    if (exists && old.st_nlink > 1) {
        if (HasOtherNamesWhereOthersMayWrite(hostPath)) ThrowDosError(AccessDenied, routine_, name_);
        return RewriteInPlace(hostPath, old);
    }

    int fd = -1;
    int error = CreateTemporaryFile(hostPath, 0644, temporaryPath_, fd);
    if (error != DosOk) {
        temporaryPath_.clear();
        // A directory that takes no new file may still hold a file that may
        // be written: then the answers go into that file.
        if (exists && error == AccessDenied && faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0)
            return RewriteInPlace(hostPath, old);
        ThrowDosError(error, routine_, name_);
    }
    SetTemporaryFileToRemove(temporaryPath_.c_str());
    // The new file is the old one's successor: same owner, group and mode.
    // Where this user cannot give it them, the old file is written instead.
    if (exists && !KeepOwner(fd, old)) {
        close(fd);
        Discard();
        return RewriteInPlace(hostPath, old);
    }
    if (exists) fchmod(fd, old.st_mode & 07777);
    int failed = WriteAll(fd, text_);
    if (failed == 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    if (close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) ThrowWithErrno(failed, temporaryPath_, DosRequest::Write);
    if (rename(temporaryPath_.c_str(), hostPath.c_str()) != 0) ThrowWithErrno(errno, hostPath, DosRequest::Create);
    temporaryPath_.clear();
    SetTemporaryFileToRemove(nullptr);
}

void TextWriter::Discard() {
    if (temporaryPath_.empty()) return;
    unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    SetTemporaryFileToRemove(nullptr);
}

void TextWriter::RewriteInPlace(const std::string& hostPath, const struct stat& old) {
    int fd = open(hostPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowWithErrno(errno, hostPath, DosRequest::Create);
    // The very file that was judged, nothing swapped in since.
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != old.st_dev ||
        opened.st_ino != old.st_ino) {
        close(fd);
        ThrowDosError(AccessDenied, routine_, name_);
    }
    // The room first: a full disk then leaves the old text whole.
    int failed = 0;
    if (!text_.empty() && fallocate(fd, 0, 0, static_cast<off_t>(text_.size())) != 0 && errno != EOPNOTSUPP)
        failed = errno;
    if (failed == 0) failed = WriteAll(fd, text_);
    if (failed == 0 && ftruncate(fd, static_cast<off_t>(text_.size())) != 0) failed = errno;
    if (failed == 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    if (close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) ThrowWithErrno(failed, hostPath, DosRequest::Write);
}

int MakeDirectory(std::string_view dosName) {
    std::string hostPath = ResolvePath(dosName);
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
    if (mkdir(hostPath.c_str(), 0777) == 0) return DosOk;
    if (errno == EEXIST) return AccessDenied;  // DOS says "access denied" for a name in use
    return DosErrorFromErrno(errno, DosRequest::Create, hostPath);
}

void EraseFile(std::string_view dosName, std::string_view routine) {
    std::string hostPath = ResolvePath(dosName);
    if (unlink(hostPath.c_str()) != 0)
        ThrowDosError(DosErrorFromErrno(errno, DosRequest::Other, hostPath), routine, dosName);
}

// ---------------------------------------------------------------------------
// Stamps and existence

bool SetFileDateTime(std::string_view dosName, std::uint16_t packedDate, std::uint16_t packedTime,
                     std::string_view routine) {
    std::string hostPath = ResolvePath(dosName);
    // A link may lead anywhere: what it leads to is not ours to re-date.
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    // DOS refuses to open a read-only file for writing, whoever asks.
    if (DosAttributesOf(hostPath) & AttrReadOnly) ThrowDosError(AccessDenied, routine, dosName);
    int fd = open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) return false;  // made a link just now
    if (fd < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Open, hostPath), routine, dosName);
    struct tm local {};
    local.tm_year = (packedDate >> 9) + 1980 - 1900;
    local.tm_mon = ((packedDate >> 5) & 15) - 1;
    local.tm_mday = packedDate & 31;
    local.tm_hour = packedTime >> 11;
    local.tm_min = (packedTime >> 5) & 63;
    local.tm_sec = (packedTime & 31) * 2;
    local.tm_isdst = -1;
    struct timespec stamp[2] = {{mktime(&local), 0}, {0, 0}};
    stamp[1] = stamp[0];
    int failed = futimens(fd, stamp) != 0 ? errno : 0;
    close(fd);
    if (failed != 0) ThrowDosError(DosErrorFromErrno(failed, DosRequest::Write), routine, dosName);
    return true;
}

bool EntryExists(std::string_view dosName) {
    // The entry itself: a link is not followed, and nothing is opened, so a
    // device or a FIFO planted at the name does nothing.
    struct stat st {};
    std::string hostPath = ResolvePath(dosName);
    return !hostPath.empty() && lstat(hostPath.c_str(), &st) == 0;
}

const char* SpecialFileKind(std::string_view dosName) {
    struct stat st {};
    if (stat(ResolvePath(dosName).c_str(), &st) != 0) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return nullptr;
}

// ---------------------------------------------------------------------------
// Locks and moves

namespace {

// About a minute of tries, counted rather than timed: a clock that a test
// or a user has frozen must not make the wait endless.
constexpr int kLockTries = 600;
constexpr long kLockPauseNs = 100'000'000;

// Opens (or makes) a lock file: never through a link, only a regular file.
// A new one shared by a group belongs to the directory's group.
int OpenLockFile(const std::string& hostPath, mode_t mode, gid_t group, int& fd) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (mode & S_IWGRP) {
                [[maybe_unused]] int shared = fchown(fd, static_cast<uid_t>(-1), group);
            }
            fchmod(fd, mode);  // the umask takes nothing from the group
            return DosOk;
        }
        if (errno != EEXIST) return DosErrorFromErrno(errno, DosRequest::Create, hostPath);
        fd = open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                // A lock of our own from before the group shared the
                // directory (or the file) is widened for the group.
                if ((mode & S_IWGRP) && st.st_uid == geteuid() &&
                    ((st.st_mode & 0660) != 0660 || st.st_gid != group)) {
                    [[maybe_unused]] int shared = fchown(fd, static_cast<uid_t>(-1), group);
                    fchmod(fd, (st.st_mode & 07777) | mode);
                }
                return DosOk;
            }
            close(fd);
            fd = -1;
            return AccessDenied;
        }
        if (errno == ELOOP) return AccessDenied;
        if (errno != ENOENT) return DosErrorFromErrno(errno, DosRequest::Open, hostPath);
    }
    return AccessDenied;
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
    if (int error = OpenLockFile(hostPath_, mode, dir.st_gid, fd_); error != DosOk) {
        fd_ = -1;
        problem = "the lock file " + hostPath_ + " cannot be opened (" + DosErrorMeaning(error) + ")";
        return AccessDenied;
    }
    for (int tries = 0; tries < kLockTries; ++tries) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return DosOk;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        struct timespec pause {0, kLockPauseNs};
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

bool IsDirectory(std::string_view dosName) {
    struct stat st {};
    return stat(ResolvePath(dosName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
std::vector<std::pair<dev_t, ino_t>> OwnFiles;
}  // namespace

void NoteOwnFile(std::string_view dosName) {
    struct stat st {};
    std::string hostPath = ResolvePath(dosName);
    if (!hostPath.empty() && stat(hostPath.c_str(), &st) == 0) OwnFiles.emplace_back(st.st_dev, st.st_ino);
}

bool IsOwnFile(const EntryIdentity& identity) {
    if (!identity.known) return false;
    for (const auto& [device, inode] : OwnFiles)
        if (device == identity.device && inode == identity.inode) return true;
    return false;
}

std::string HostDirectoryOf(std::string_view dosDirectory) { return HostDirectory(dosDirectory); }

bool MayRemoveEntry(const std::string& hostDirectory, std::string_view entryName) {
    const char* directory = hostDirectory.empty() ? "." : hostDirectory.c_str();
    struct stat dir {}, entry {};
    if (stat(directory, &dir) != 0 || faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0) return false;
    if (!(dir.st_mode & S_ISVTX) || geteuid() == 0 || dir.st_uid == geteuid()) return true;
    return lstat(JoinHost(hostDirectory, std::string(entryName)).c_str(), &entry) == 0 && entry.st_uid == geteuid();
}

EntryIdentity IdentifyEntry(std::string_view dosDirectory, std::string_view entryName) {
    struct stat st {};
    EntryIdentity identity;
    if (lstat(JoinHost(HostDirectory(dosDirectory), std::string(entryName)).c_str(), &st) != 0) return identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.known = true;
    identity.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    identity.modified = st.st_mtime;
    return identity;
}

bool IsTrustedEntry(std::string_view dosDirectory, std::string_view entryName) {
    return !FollowLinks(JoinHost(HostDirectory(dosDirectory), std::string(entryName))).empty();
}

void SyncDirectory(const std::string& hostDirectory) {
    int fd = open(hostDirectory.empty() ? "." : hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int WriteFileDurably(const std::string& hostPath, std::string_view bytes) {
    std::string temporary;
    int fd = -1;
    if (int error = CreateTemporaryFile(hostPath, 0600, temporary, fd); error != DosOk) return error;
    int failed = WriteAll(fd, bytes);
    if (failed == 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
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
    if (OpenRegularFile(hostPath, O_NOFOLLOW, fd) != DosOk) return false;
    bytes.clear();
    bool whole = ReadToEnd(fd, bytes);
    close(fd);
    return whole;
}

bool HostEntryExists(const std::string& hostPath) { return EntryExistsHost(hostPath); }

OwnFile ReadOwnFile(const std::string& hostPath, std::string& bytes, std::string& why) {
    bytes.clear();
    int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return OwnFile::Absent;
        why = errno == ELOOP ? "it is a link" : "it cannot be opened (" + std::string(std::strerror(errno)) + ")";
        return OwnFile::Untrusted;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "it is no regular file";
    else if (st.st_uid != geteuid()) why = "another user owns it";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = "others may write it";
    else if (st.st_nlink != 1) why = "it has other names (hard links)";
    if (!why.empty()) {
        close(fd);
        return OwnFile::Untrusted;
    }
    bool whole = ReadToEnd(fd, bytes);
    close(fd);
    if (whole) return OwnFile::Read;
    why = "it cannot be read";
    return OwnFile::Untrusted;
}

bool SameHostDirectory(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return !a.empty() && !b.empty() && stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SetAside(const std::string& hostPath, std::string& asPath) {
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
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

bool RemoveDurably(const std::string& hostPath) {
    if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return false;
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    SyncDirectory(directory);
    return true;
}

int CheckMoveDirectory(std::string_view dosName, std::string_view dosTicketDirectory, std::string& hostPath,
                       std::string& problem) {
    hostPath = ResolvePath(dosName);
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
    // Every link on the way under the link rule; the path keeps its own
    // spelling (the screen and the log show it).
    std::string end = hostPath.empty() || FollowEveryLink(hostPath).empty() ? std::string() : FollowLinks(hostPath);
    struct stat st {};
    if (!hostPath.empty() && end.empty()) {
        problem = "it is a link that another user made";
        return AccessDenied;
    }
    if (end.empty() || stat(end.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = "it is no directory";
        return PathNotFound;
    }
    hostPath = end;
    if (faccessat(AT_FDCWD, end.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        problem = "it takes no new entry";
        return AccessDenied;
    }
    struct stat tickets {};
    if (dosTicketDirectory.empty()) return DosOk;
    std::string ticketDirectory = HostDirectory(dosTicketDirectory);
    if (stat(ticketDirectory.c_str(), &tickets) == 0 && tickets.st_dev == st.st_dev && tickets.st_ino == st.st_ino) {
        problem = "it is the ticket directory itself";
        return AccessDenied;
    }
    return DosOk;
}

bool HasOtherNamesWhereOthersMayWrite(std::string_view dosName) {
    std::string hostPath = ResolvePath(dosName);
    if (hostPath.empty()) return false;
    hostPath = FollowLinks(hostPath);
    struct stat st {};
    if (hostPath.empty() || lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1)
        return false;
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    struct stat dir {};
    if (stat(directory.empty() ? "." : directory.c_str(), &dir) != 0) return true;
    bool ownerIsUs = dir.st_uid == geteuid() || dir.st_uid == 0;
    return !ownerIsUs || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

namespace {

// BASE.N.EXT for the N-th other name of NAME.EXT (N = 0: the name itself),
// BASE cut so that the name fits in a directory entry.
std::string NumberedName(const std::string& name, int number) {
    if (number == 0) return name;
    std::string::size_type dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) dot = name.size();
    std::string tail = "." + std::to_string(number) + name.substr(dot);
    std::size_t room = NAME_MAX > tail.size() ? NAME_MAX - tail.size() : 0;
    return name.substr(0, std::min(dot, room)) + tail;
}

// Gives a file its name in a directory without replacing an entry there:
// 0, EEXIST when the name is taken, or another errno.
int NameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace rename: a hard link never replaces.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// A copy of the regular file at from, in toDirectory, complete on the disk,
// under a temporary name beside the name it will take; its mode and stamp
// are the original's. errno, or 0.
int CopyToTemporary(const std::string& from, const std::string& toDirectory, const std::string& name,
                    std::string& temporary) {
    int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) return errno;
    struct stat st {};
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(source);
        return EPERM;
    }
    int target = -1;
    if (CreateTemporaryFile(JoinHost(toDirectory, name), st.st_mode & 0777, temporary, target) != DosOk) {
        int err = errno;
        close(source);
        return err;
    }
    SetTemporaryFileToRemove(temporary.c_str());
    int failed = 0;
    static char block[65536];
    for (;;) {
        ssize_t got = read(source, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = errno;
        if (got <= 0) break;
        if ((failed = WriteAll(target, std::string_view(block, static_cast<std::size_t>(got)))) != 0) break;
    }
    struct timespec stamps[2] = {st.st_atim, st.st_mtim};
    if (failed == 0) futimens(target, stamps);
    if (failed == 0 && fsync(target) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    if (close(target) != 0 && failed == 0) failed = errno;
    close(source);
    if (failed != 0) {
        unlink(temporary.c_str());
        SetTemporaryFileToRemove(nullptr);
    }
    return failed;
}

// True when two regular files hold the same bytes and stamp.
bool SameCopy(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (lstat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) ||
        sa.st_size != sb.st_size || sa.st_mtim.tv_sec != sb.st_mtim.tv_sec)
        return false;
    int fa = open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int fb = open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    char ba[4096], bb[4096];
    while (same) {
        ssize_t ga = read(fa, ba, sizeof ba), gb = read(fb, bb, sizeof bb);
        if (ga != gb || ga < 0 || std::memcmp(ba, bb, static_cast<std::size_t>(ga)) != 0) same = false;
        if (ga <= 0) break;
    }
    if (fa >= 0) close(fa);
    if (fb >= 0) close(fb);
    return same;
}

MoveResult Failed(int err, const std::string& hostPath) {
    MoveResult result;
    result.error = DosErrorFromErrno(err, DosRequest::Create, hostPath);
    if (result.error == DosOk) result.error = AccessDenied;
    return result;
}

MoveResult Done(const std::string& movedAs) {
    MoveResult result;
    result.outcome = MoveOutcome::Moved;
    result.movedAs = movedAs;
    return result;
}

// After a rename between two names of one file (a hard link already in
// the directory), the rename changes nothing: the original name goes.
void DropSecondName(const std::string& from, const struct stat& moved) {
    struct stat still {};
    if (lstat(from.c_str(), &still) == 0 && still.st_dev == moved.st_dev && still.st_ino == moved.st_ino)
        unlink(from.c_str());
}

// Across file systems, replacing: the copy changes places with the older
// file in one step, so that when the original cannot be removed the older
// file comes back.
MoveResult CopyReplacing(const std::string& from, const std::string& toDirectory, const std::string& name) {
    std::string to = JoinHost(toDirectory, name);
    std::string temporary;
    if (int err = CopyToTemporary(from, toDirectory, name, temporary); err != 0) return Failed(err, to);
    bool exchanged = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
    if (!exchanged && rename(temporary.c_str(), to.c_str()) != 0) {
        int err = errno;
        unlink(temporary.c_str());
        SetTemporaryFileToRemove(nullptr);
        return Failed(err, to);
    }
    SyncDirectory(toDirectory);
    if (unlink(from.c_str()) != 0) {
        int err = errno;
        if (exchanged) {
            renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
            unlink(temporary.c_str());
        } else {
            unlink(to.c_str());
        }
        SetTemporaryFileToRemove(nullptr);
        return Failed(err, from);
    }
    // The older file, now under the temporary name.
    if (exchanged) unlink(temporary.c_str());
    SetTemporaryFileToRemove(nullptr);
    return Done(name);
}

// Across file systems, never replacing: the copy takes the first free name;
// when the original cannot be removed the copy goes again.
MoveResult CopyNeverReplacing(const std::string& from, const std::string& toDirectory, const std::string& name,
                              bool resuming) {
    if (resuming) {
        // A killed run may have made the copy already.
        for (int number = 0; number < 1000; ++number) {
            std::string candidate = JoinHost(toDirectory, NumberedName(name, number));
            if (!EntryExistsHost(candidate)) break;
            if (SameCopy(from, candidate)) {
                if (unlink(from.c_str()) != 0) return Failed(errno, from);
                return Done(NumberedName(name, number));
            }
        }
    }
    std::string temporary;
    if (int err = CopyToTemporary(from, toDirectory, name, temporary); err != 0)
        return Failed(err, JoinHost(toDirectory, name));
    for (int number = 0; number < 1000; ++number) {
        std::string movedAs = NumberedName(name, number);
        std::string to = JoinHost(toDirectory, movedAs);
        int err = NameWithoutReplacing(temporary, to);
        if (err == EEXIST) continue;
        if (err != 0) {
            unlink(temporary.c_str());
            SetTemporaryFileToRemove(nullptr);
            return Failed(err, to);
        }
        SetTemporaryFileToRemove(nullptr);
        SyncDirectory(toDirectory);
        if (unlink(from.c_str()) != 0) {
            err = errno;
            unlink(to.c_str());
            return Failed(err, from);
        }
        return Done(movedAs);
    }
    unlink(temporary.c_str());
    SetTemporaryFileToRemove(nullptr);
    MoveResult result;
    result.error = FileExistsError;
    return result;
}

// A hidden second name for the regular file at hostPath, beside it, made
// with link (which never replaces): "" when there is no such file or it
// cannot be linked.
std::string SecondNameOf(const std::string& hostPath) {
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string second = directory + HiddenName(name, "." + std::to_string(getpid()) + "." + RandomPart() + ".tmp");
        if (link(hostPath.c_str(), second.c_str()) == 0) return second;
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

void KeepNewer(MoveResult& move) {
    if (!move.olderKept.empty()) unlink(move.olderKept.c_str());
    move.olderKept.clear();
}

void BringBackOlder(MoveResult& move, const std::string& hostToDirectory) {
    if (!move.olderKept.empty() &&
        renameat2(AT_FDCWD, move.olderKept.c_str(), AT_FDCWD, JoinHost(hostToDirectory, move.movedAs).c_str(),
                  RENAME_NOREPLACE) == 0)
        move.olderKept.clear();
    KeepNewer(move);
}

MoveResult MoveEntry(const std::string& hostFromDirectory, std::string_view entryName,
                     const std::string& hostToDirectory, MoveMode mode, const EntryIdentity& expected, bool resuming) {
    std::string name(entryName);
    std::string from = JoinHost(hostFromDirectory, name);
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0) {
        MoveResult result;
        if (errno == ENOENT) result.outcome = MoveOutcome::Gone;
        else result.error = DosErrorFromErrno(errno, DosRequest::Open, from);
        return result;
    }
    std::int64_t changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    if (expected.known && (st.st_dev != expected.device || st.st_ino != expected.inode || changed != expected.changed)) {
        MoveResult result;
        result.outcome = MoveOutcome::Changed;
        return result;
    }
    if (mode == MoveMode::ReplaceOlder) {
        std::string to = JoinHost(hostToDirectory, name);
        std::string older = SecondNameOf(to);
        int linkError = errno;
        // An older file that cannot be kept under a second name would be
        // lost if its newer one had to go back: nothing moves then.
        struct stat there {};
        if (older.empty() && lstat(to.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
            !(there.st_dev == st.st_dev && there.st_ino == st.st_ino))
            return Failed(linkError != 0 ? linkError : EPERM, to);
        MoveResult result;
        if (rename(from.c_str(), to.c_str()) == 0) {
            DropSecondName(from, st);
            result = Done(name);
        } else if (errno != EXDEV) {
            result = Failed(errno, to);
        } else {
            result = CopyReplacing(from, hostToDirectory, name);
        }
        result.olderKept = older;
        if (result.outcome != MoveOutcome::Moved) KeepNewer(result);
        return result;
    }
    for (int number = 0; number < 1000; ++number) {
        std::string movedAs = NumberedName(name, number);
        std::string to = JoinHost(hostToDirectory, movedAs);
        int err = NameWithoutReplacing(from, to);
        if (err == 0) return Done(movedAs);
        if (err == EEXIST) continue;
        if (err == EXDEV) return CopyNeverReplacing(from, hostToDirectory, name, resuming);
        return Failed(err, to);
    }
    MoveResult result;
    result.error = FileExistsError;
    return result;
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
    char text[64] = {};
    ssize_t got = pread(fd_, text, sizeof text - 1, 0);
    damaged = false;
    if (got <= 0) return false;
    std::string_view stored(text, static_cast<std::size_t>(got));
    while (!stored.empty() && (stored.back() == '\r' || stored.back() == '\n')) stored.remove_suffix(1);
    if (stored.size() != 8 || stored.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
        damaged = true;
        return false;
    }
    value = static_cast<std::uint32_t>(std::stoul(std::string(stored), nullptr, 16));
    return true;
}

int SequenceFile::Write(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x\r\n", value);
    std::string_view line(text, 10);
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t wrote = pwrite(fd_, line.data() + done, line.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return DosErrorFromErrno(wrote < 0 ? errno : ENOSPC, DosRequest::Write, hostPath_);
        done += static_cast<std::size_t>(wrote);
    }
    if (ftruncate(fd_, static_cast<off_t>(line.size())) != 0 || (fsync(fd_) != 0 && errno != EINVAL))
        return DosErrorFromErrno(errno, DosRequest::Write, hostPath_);
    return DosOk;
}

}  // namespace platform
