#include "platform/dos/text_files.h"

#include "platform/dos/byte_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/dos/host_path.h"
#include "platform/program/exit_cleanup.h"
#include "platform/program/write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Gives a new file the owner and group of the one it replaces; false when
// this user may not (only root gives a file to another user).
bool KeepOwner(int fd, const struct stat& old) {
    struct stat made {};
    if (fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid) return true;
    return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// The DOS error for what OpenAt gave: a link that is not followed, or a
// loop of links, is no file to read (error 2).
int OpenError(int err, const std::string& hostPath) {
    return err == ELOOP ? FileNotFound : DosErrorFromErrno(err, DosRequest::Open, hostPath);
}

}  // namespace

// ---------------------------------------------------------------------------
// Text files

TextReader::~TextReader() { Close(); }

int TextReader::Open(std::string_view dosName) {
    Close();
    name_ = std::string(dosName);
    std::string hostPath = ResolvePath(dosName);
    return OpenError(OpenAt(AT_FDCWD, hostPath, 0), hostPath);
}

int TextReader::OpenEntry(std::string_view dosDirectory, std::string_view entryName) {
    Close();
    name_ = std::string(dosDirectory) + std::string(entryName);
    std::string hostPath = JoinHost(HostDirectoryOf(dosDirectory), std::string(entryName));
    return OpenEntryAt(AT_FDCWD, hostPath, hostPath);
}

int TextReader::OpenEntry(const HeldDirectory& directory, std::string_view entryName) {
    Close();
    name_ = directory.DosName() + std::string(entryName);
    if (!directory.IsOpen()) return directory.Error() != DosOk ? directory.Error() : PathNotFound;
    return OpenEntryAt(directory.Descriptor(), directory.HostPathOf(entryName), std::string(entryName));
}

// The entry name relative to the directory descriptor at (hostPath when at
// is AT_FDCWD), as it stands: a link only when it passes the link rule.
// The DOS error.
int TextReader::OpenEntryAt(int at, const std::string& hostPath, const std::string& name) {
    int error = OpenAt(at, name, O_NOFOLLOW);
    struct stat link {};
    if (error != ELOOP || fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode))
        return OpenError(error, hostPath);
    // A link someone else planted here, or anywhere on the way, is not
    // followed.
    if (FollowLinks(hostPath).empty()) return FileNotFound;
    if (error = OpenAt(at, name, 0); error != 0) return OpenError(error, hostPath);
    // Still the link that was judged.
    struct stat again {};
    if (fstatat(at, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_ino != link.st_ino ||
        again.st_dev != link.st_dev) {
        Close();
        return FileNotFound;
    }
    identity_ = IdentityOf(again);
    return DosOk;
}

int TextReader::OpenAt(int at, const std::string& name, int extraFlags) {
    struct stat st {};
    if (int error = OpenRegularFileAt(at, name, extraFlags, fd_, st); error != 0) return error;
    size_ = static_cast<std::uint64_t>(st.st_size);
    identity_ = IdentityOf(st);
    read_ = pos_ = length_ = 0;
    atEnd_ = false;
    return 0;
}

bool TextReader::Status(struct stat& st) const { return fd_ >= 0 && fstat(fd_, &st) == 0; }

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
        read_ += length_;
        if (got == 0) {
            atEnd_ = true;
            return -1;
        }
        // A short read that reaches the size the file had when it was
        // opened is its end: no further read is made to hear so.
        if (length_ < sizeof buffer_ && size_ != 0 && read_ >= size_) atEnd_ = true;
        return buffer_[0];
    }
}

bool TextReader::Eof() {
    int c = PeekByte();
    return c < 0 || c == CtrlZ;
}

// As ReadLineBytes, taking the line's bytes from the buffer in runs.
void TextReader::ReadLine(std::string& line) {
    line.clear();
    for (;;) {
        int c = PeekByte();
        if (c < 0 || c == 0x1A) return;
        if (c == '\r' || c == '\n') break;
        std::size_t run = pos_;
        while (run < length_ && buffer_[run] != '\r' && buffer_[run] != '\n' && buffer_[run] != 0x1A) ++run;
        line.append(reinterpret_cast<const char*>(buffer_) + pos_, run - pos_);
        pos_ = run;
    }
    ++pos_;
    if (buffer_[pos_ - 1] == '\r' && PeekByte() == '\n') ++pos_;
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
    ThrowHostError(DosErrorFromErrno(err, request, hostPath), err, routine_, name_);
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
    if (failed == 0) failed = SyncFile(fd);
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
    if (failed == 0) failed = SyncFile(fd);
    if (close(fd) != 0 && failed == 0) failed = errno;
    if (failed != 0) ThrowWithErrno(failed, hostPath, DosRequest::Write);
}

}  // namespace platform
