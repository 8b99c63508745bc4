#include "platform/dos_files.h"

#include "platform/dos_names.h"
#include "platform/exit_cleanup.h"

#include <algorithm>
#include <cerrno>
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

std::uint8_t AttributesFromStat(const std::string& hostPath, const struct stat& st) {
    std::uint8_t attr = 0;
    if (AttributeFromXattr(hostPath, attr)) return attr;
    if (S_ISDIR(st.st_mode)) return AttrDirectory;
    if (!S_ISREG(st.st_mode)) return AttrSystem;
    attr = AttrArchive;
    // Read-only is what nobody may write: a file this user may not write,
    // and one without any write permission bit, which DOS would refuse even
    // to root.
    if (faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0)
        attr |= AttrReadOnly;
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
int OpenRegularFile(const std::string& hostPath, int& fd) {
    if (int error = OpenHostFile(hostPath, O_RDONLY | O_NONBLOCK, 0, fd); error != DosOk) return error;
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

// The link at hostPath followed to the name it finally leads to, which
// need not exist yet; a name that is no link is its own end.
std::string FollowLinks(std::string hostPath) {
    for (int hop = 0; hop < 40; ++hop) {
        char target[4096];
        ssize_t length = readlink(hostPath.c_str(), target, sizeof target - 1);
        if (length < 0) return hostPath;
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

// Root gives a new file the owner and group of the one it replaces; another
// user can at least give it the group, when that is one of theirs.
void KeepOwner(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) == 0) return;
    if (fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) return;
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
        if (fd >= 0) return DosOk;
        if (errno != EEXIST) return DosErrorFromErrno(errno, DosRequest::Create, hostPath);
    }
    return FileExistsError;
}

void RemoveStaleTemporaryFiles(std::string_view dosDirectory, std::string_view finalNamePattern) {
    std::string hostDirectory = ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
    std::vector<std::string> stale;
    ScanDirectory(hostDirectory, [&](std::string_view entry) {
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
    for (const std::string& entry : stale) unlink(JoinHost(hostDirectory, entry).c_str());
}

namespace {

}  // namespace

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
    return OpenHost(ResolvePath(dosName));
}

int TextReader::OpenEntry(std::string_view dosDirectory, std::string_view entryName) {
    Close();
    name_ = std::string(dosDirectory) + std::string(entryName);
    std::string hostDirectory = ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
    return OpenHost(JoinHost(hostDirectory, std::string(entryName)));
}

int TextReader::OpenHost(const std::string& hostPath) {
    if (int error = OpenRegularFile(hostPath, fd_); error != DosOk) return error;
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
        if (got < 0) ThrowDosError(DosErrorFromErrno(errno, DosRequest::Read), "ReadLine", name_);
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

TextWriter::~TextWriter() {
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        SetTemporaryFileToRemove(nullptr);
    }
}

void TextWriter::Create(std::string_view dosName, std::string_view routine) {
    name_ = std::string(dosName);
    routine_ = std::string(routine);
    text_.clear();
}

void TextWriter::WriteLine(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
}

void TextWriter::Fail(int err, const std::string& hostPath, DosRequest request) {
    ThrowDosError(DosErrorFromErrno(err, request, hostPath), routine_, name_);
}

void TextWriter::Close() {
    // A link is the user's own way of keeping the file elsewhere: the file
    // it leads to is the one replaced, and the link stays.
    std::string hostPath = ResolvePath(name_);
    if (hostPath.empty()) ThrowDosError(PathNotFound, routine_, name_);
    hostPath = FollowLinks(hostPath);
    struct stat old {};
    bool exists = lstat(hostPath.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) ThrowDosError(AccessDenied, routine_, name_);
    // Other names of the same file must see the new text too.
    if (exists && old.st_nlink > 1) return RewriteInPlace(hostPath);

    int fd = -1;
    int error = CreateTemporaryFile(hostPath, 0644, temporaryPath_, fd);
    if (error != DosOk) {
        temporaryPath_.clear();
        // A directory that takes no new file may still hold a file that may
        // be written: then the answers go into that file.
        if (exists && faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0) return RewriteInPlace(hostPath);
        ThrowDosError(error, routine_, name_);
    }
    SetTemporaryFileToRemove(temporaryPath_.c_str());
    if (exists) {
        // The new file is the old one's successor: same owner, group and
        // mode, as far as this user may give them.
        KeepOwner(fd, old);
        fchmod(fd, old.st_mode & 07777);
    }
    int failed = WriteAll(fd, text_);
    if (failed == 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    if (close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) Fail(failed, temporaryPath_, DosRequest::Write);
    if (rename(temporaryPath_.c_str(), hostPath.c_str()) != 0) Fail(errno, hostPath, DosRequest::Create);
    temporaryPath_.clear();
    SetTemporaryFileToRemove(nullptr);
}

void TextWriter::RewriteInPlace(const std::string& hostPath) {
    int fd = open(hostPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail(errno, hostPath, DosRequest::Create);
    int failed = WriteAll(fd, text_);
    if (failed == 0 && ftruncate(fd, static_cast<off_t>(text_.size())) != 0) failed = errno;
    if (failed == 0 && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failed = errno;
    if (close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) Fail(failed, hostPath, DosRequest::Write);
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

bool CanOpenForReading(std::string_view dosName) {
    std::string hostPath = ResolvePath(dosName);
    // Without blocking: a FIFO at the name must not hang the probe.
    int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // DOS opens no directory as a file.
    struct stat st {};
    bool isFile = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return isFile;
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

}  // namespace platform
