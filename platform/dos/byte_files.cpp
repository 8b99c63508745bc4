#include "platform/dos/byte_files.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"
#include "platform/program/exit_cleanup.h"
#include "platform/program/write_all.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int CreateTemporaryFile(const std::string& hostFinalPath, unsigned hostMode, std::string& hostPath, int& fd) {
    int error = CreateHiddenTemporary(hostFinalPath, hostMode, hostPath, fd);
    return DosErrorFromErrno(error, DosRequest::Create, hostPath);
}

namespace {

// Eight lower-case letters and digits, as RandomPart makes them.
bool IsRandomPart(std::string_view text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// One of this user's own regular files, which no process holds locked: a
// writer of another PID namespace or host, whose process number says
// nothing here, still holds its lock.
bool IsAbandonedTemporary(const std::string& hostPath) {
    struct stat named {
    }, opened{};
    if (lstat(hostPath.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != geteuid()) return false;
    int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool abandoned = fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                     flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return abandoned;
}

}  // namespace

namespace {

// The parts of a name that CreateTemporaryFile made, ".FINAL.PID.RANDOM.tmp",
// or that SetAside gave it, ".FINAL.PID.RANDOM.OWNER.owed"; false for any
// other name.
struct TemporaryName {
    std::string_view finalName;
    pid_t process = 0;
    std::string_view owner;  // empty for a ".tmp"
};

bool ParseTemporaryName(std::string_view entry, bool owed, TemporaryName& parts) {
    std::string_view suffix = owed ? ".owed" : ".tmp";
    if (!entry.starts_with('.') || !entry.ends_with(suffix)) return false;
    std::string_view rest = entry.substr(1, entry.size() - 1 - suffix.size());
    std::size_t dot = 0;
    parts.owner = {};
    if (owed) {
        dot = rest.find_last_of('.');
        if (dot == std::string_view::npos || !IsOwnerTag(rest.substr(dot + 1))) return false;
        parts.owner = rest.substr(dot + 1);
        rest = rest.substr(0, dot);
    }
    dot = rest.find_last_of('.');
    if (dot == std::string_view::npos || !IsRandomPart(rest.substr(dot + 1))) return false;
    rest = rest.substr(0, dot);
    dot = rest.find_last_of('.');
    if (dot == std::string_view::npos) return false;
    std::string_view process = rest.substr(dot + 1);
    if (process.empty() || process.size() > 9 || process.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    parts.finalName = rest.substr(0, dot);
    parts.process = static_cast<pid_t>(std::stol(std::string(process)));
    return true;
}

// Removes this user's temporaries in a directory, of final names matching
// the pattern, whose process is gone and that nobody holds locked; owed
// ones only of that owner.
void RemoveAbandoned(std::string_view dosDirectory, std::string_view finalNamePattern, bool owed,
                     std::string_view owner) {
    std::string hostDirectory = HostDirectoryOf(dosDirectory);
    std::vector<std::string> stale;
    int read = ScanDirectory(hostDirectory, [&](std::string_view entry) {
        TemporaryName parts;
        if (!ParseTemporaryName(entry, owed, parts) || parts.owner != owner) return;
        if (!MatchesWildcard(finalNamePattern, parts.finalName)) return;
        if (parts.process > 0 && kill(parts.process, 0) != 0 && errno == ESRCH) stale.emplace_back(entry);
    });
    if (read != DosOk) return;  // no directory: nothing left behind in it
    for (const std::string& entry : stale) {
        std::string hostPath = JoinHost(hostDirectory, entry);
        if (IsAbandonedTemporary(hostPath)) unlink(hostPath.c_str());
    }
}

}  // namespace

bool IsOwnerTag(std::string_view text) {
    return !text.empty() && text.size() <= 40 &&
           text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz-") == std::string_view::npos;
}

void RemoveStaleTemporaryFiles(std::string_view dosDirectory, std::string_view finalNamePattern) {
    RemoveAbandoned(dosDirectory, finalNamePattern, false, {});
}

void RemoveAbandonedOwedFiles(std::string_view dosDirectory, std::string_view finalNamePattern,
                              std::string_view owner) {
    RemoveAbandoned(dosDirectory, finalNamePattern, true, owner);
}

// ---------------------------------------------------------------------------
// Byte files

ByteWriter::~ByteWriter() { Discard(); }

void ByteWriter::CreateTemporary(std::string_view dosFinalName, std::string_view routine) {
    if (int error = OpenTemporary(dosFinalName, routine); error != DosOk) ThrowDosError(error, routine_, dosFinalName);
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
    if (int error = WriteAll(fd_, buffer_.data(), buffer_.size()); error != 0)
        ThrowHostError(DosErrorFromErrno(error, DosRequest::Write), error, routine_, hostPath_);
    buffer_.clear();
}

void ByteWriter::Close() {
    if (fd_ < 0 || closed_) return;
    FlushBuffer();
    if (int error = SyncFile(fd_); error != 0)
        ThrowHostError(DosErrorFromErrno(error, DosRequest::Close), error, routine_, hostPath_);
    // The descriptor stays open for its lock until the file has its name.
    closed_ = true;
}

void ByteWriter::CloseDescriptor() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    closed_ = false;
}

int ByteWriter::SetAside(std::string_view owner) {
    if (!temporary_ || !hostPath_.ends_with(".tmp") || !IsOwnerTag(owner)) return FileNotOpen;
    std::string owed = hostPath_.substr(0, hostPath_.size() - 4) + "." + std::string(owner) + ".owed";
    if (renameat2(AT_FDCWD, hostPath_.c_str(), AT_FDCWD, owed.c_str(), RENAME_NOREPLACE) != 0) {
        // Without the rename that never replaces: a second name, then the
        // first goes (a clean-up that takes the temporary name meanwhile
        // leaves the owed one).
        if (errno != EINVAL && errno != ENOSYS) return DosErrorFromErrno(errno, DosRequest::Create, owed);
        if (link(hostPath_.c_str(), owed.c_str()) != 0) return DosErrorFromErrno(errno, DosRequest::Create, owed);
        unlink(hostPath_.c_str());
    }
    hostPath_ = owed;
    SetTemporaryFileToRemove(hostPath_.c_str());
    return DosOk;
}

std::size_t ByteWriter::WriteSome(const void* data, std::size_t size) {
    FlushBuffer();
    std::size_t done = 0;
    int error = WriteAll(fd_, data, size, &done);
    // A full disk or file ends the writing; what got out is counted.
    if (error != 0 && error != ENOSPC && error != EFBIG && error != EDQUOT)
        ThrowDosError(DosErrorFromErrno(error, DosRequest::Write), routine_, hostPath_);
    return done;
}

int ByteWriter::CommitReplacing(std::string_view dosName, Owner owner) {
    std::string target = ResolvePath(dosName);
    // The file replaced keeps its owner and group where this user may say
    // so (lchown: nothing at our temporary name is followed).
    // Only root may give a file to another user; for anyone else it stays
    // as made.
    struct stat old {};
    if (owner == Owner::Keep && lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        [[maybe_unused]] int kept = lchown(hostPath_.c_str(), old.st_uid, old.st_gid);
    }
    if (rename(hostPath_.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno, DosRequest::Create, target);
    temporary_ = false;
    SetTemporaryFileToRemove(nullptr);
    CloseDescriptor();
    return DosOk;
}

int ByteWriter::CommitAs(std::string_view dosName, const std::function<void()>& linked) {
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
        if (linked) linked();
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
    std::string hostPath = ResolvePath(dosName);
    return DosErrorFromErrno(OpenHostFile(hostPath, O_RDONLY, 0, fd_), DosRequest::Open, hostPath);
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
    struct stat mine {
    }, other{};
    if (fd_ < 0 || fstat(fd_, &mine) != 0) return false;
    if (stat(ResolvePath(dosName).c_str(), &other) != 0) return false;
    return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

}  // namespace platform
