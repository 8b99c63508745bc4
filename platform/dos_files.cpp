#include "platform/dos_files.h"

#include "platform/dos_names.h"
#include "platform/exit_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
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

}  // namespace

int CreateTemporaryFile(const std::string& hostFinalPath, unsigned hostMode, std::string& hostPath, int& fd) {
    std::string directory, name;
    SplitHostPath(hostFinalPath, directory, name);
    // A dot name ending in .tmp, which no tosser takes for a packet; the
    // process number tells a later run whose file it is, the random part
    // keeps anyone from planting something at the name first.
    for (int attempt = 0; attempt < 100; ++attempt) {
        hostPath = directory + "." + name + "." + std::to_string(getpid()) + "." + RandomPart() + ".tmp";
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
    // A link someone else planted here is not followed.
    if (!IsTrustedLink(hostPath, link)) return FileNotFound;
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

void ByteWriter::Write(const void* data, std::size_t size) {
    if (fd_ < 0) ThrowDosError(FileNotOpen, routine_, hostPath_);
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
    if (fd_ < 0) return;
    FlushBuffer();
    if (fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        ThrowDosError(DosErrorFromErrno(errno, DosRequest::Close), routine_, hostPath_);
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Close), routine_, hostPath_);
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

int ByteWriter::CommitReplacing(std::string_view dosName) {
    std::string target = ResolvePath(dosName);
    // The file replaced keeps its owner and group where this user may say
    // so (lchown: nothing at our temporary name is followed).
    // Only root may give a file to another user; for anyone else it stays
    // as made.
    struct stat old {};
    if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        [[maybe_unused]] int kept = lchown(hostPath_.c_str(), old.st_uid, old.st_gid);
    }
    if (rename(hostPath_.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno, DosRequest::Create, target);
    temporary_ = false;
    SetTemporaryFileToRemove(nullptr);
    return DosOk;
}

int ByteWriter::CommitAs(std::string_view dosName) {
    std::string target = ResolvePath(dosName);
    // A hard link never replaces an existing entry; the temporary name then
    // goes. File systems without hard links get the no-replace rename.
    if (link(hostPath_.c_str(), target.c_str()) == 0) {
        unlink(hostPath_.c_str());
    } else if (errno == EEXIST) {
        return FileExistsError;
    } else if (renameat2(AT_FDCWD, hostPath_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return FileExistsError;
        return DosErrorFromErrno(errno, DosRequest::Create, target);
    }
    temporary_ = false;
    SetTemporaryFileToRemove(nullptr);
    return DosOk;
}

void ByteWriter::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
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
    // Other names of the same file must see the new text too.
    if (exists && old.st_nlink > 1) return RewriteInPlace(hostPath, old);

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

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) close(fd_);
}

bool DirectoryLock::Lock(std::string_view dosDirectory) {
    if (fd_ >= 0) return true;
    std::string hostPath = ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
    fd_ = open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return false;
    while (flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool IsDirectory(std::string_view dosName) {
    struct stat st {};
    return stat(ResolvePath(dosName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::string NumberedName(const std::string& name, int number) {
    return number == 0 ? name : name + "." + std::to_string(number);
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
// under a temporary name; its mode and stamp are the original's.
int CopyToTemporary(const std::string& from, const std::string& toDirectory, std::string& temporary) {
    int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) return errno;
    struct stat st {};
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(source);
        return EPERM;
    }
    int target = -1;
    if (CreateTemporaryFile(JoinHost(toDirectory, "move"), st.st_mode & 0777, temporary, target) != DosOk) {
        int err = errno;
        close(source);
        return err;
    }
    int failed = 0;
    char block[65536];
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
    if (failed != 0) unlink(temporary.c_str());
    return failed;
}

}  // namespace

int MoveEntry(std::string_view dosFromDirectory, std::string_view entryName, std::string_view dosToDirectory,
              std::string& movedAs) {
    std::string from = JoinHost(ResolvePath(dosFromDirectory.empty() ? std::string_view(".") : dosFromDirectory),
                                std::string(entryName));
    std::string toDirectory = ResolvePath(dosToDirectory.empty() ? std::string_view(".") : dosToDirectory);
    std::string name(entryName);
    std::string temporary;  // the copy, when the move crosses file systems
    for (int number = 0; number < 1000; ++number) {
        movedAs = NumberedName(name, number);
        std::string to = JoinHost(toDirectory, movedAs);
        int err = NameWithoutReplacing(temporary.empty() ? from : temporary, to);
        if (err == 0) {
            if (!temporary.empty() && unlink(from.c_str()) != 0)
                return DosErrorFromErrno(errno, DosRequest::Other, from);
            return DosOk;
        }
        if (err == EEXIST) continue;
        if (err == EXDEV && temporary.empty()) {
            if ((err = CopyToTemporary(from, toDirectory, temporary)) != 0)
                return DosErrorFromErrno(err, DosRequest::Create, to);
            --number;  // the same name again, now for the copy
            continue;
        }
        if (!temporary.empty()) unlink(temporary.c_str());
        return DosErrorFromErrno(err, DosRequest::Create, to);
    }
    if (!temporary.empty()) unlink(temporary.c_str());
    return FileExistsError;
}

// ---------------------------------------------------------------------------
// Sequence files

SequenceFile::~SequenceFile() { Close(); }

void SequenceFile::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int SequenceFile::OpenLocked(std::string_view dosName) {
    Close();
    hostPath_ = ResolvePath(dosName);
    if (hostPath_.empty()) return PathNotFound;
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
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int error = DosErrorFromErrno(errno, DosRequest::Other, hostPath_);
        Close();
        return error;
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
