/*
 * Resolves DOS names to host paths and makes, erases, re-dates, identifies and reads the entries
 * there, with most failures handed back as DOS error numbers. An EntryIdentity links a lookup to
 * the later action: SetEntryDateTime and FoundFile::Open open the entry relative to a held
 * directory and compare what they opened with that identity. A mismatch comes back as changed
 * together with DOS error 0, so a caller has to test both. ReadFoundFile is a loop over a
 * FoundFile, which owns the descriptor. The list of own files lasts as long as the process, and
 * NoteOwnFile must have run before IsOwnFile can recognise a file.
 */
#include "platform/dos/entries.h"

#include "platform/dos/directory_search.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

int MakeDirectory(std::string_view dosName) {
    std::string hostPath = WithoutTrailingSlashes(ResolvePath(dosName));
    if (mkdir(hostPath.c_str(), 0777) == 0) return DosOk;
    if (errno == EEXIST) return AccessDenied;  // DOS says "access denied" for a name in use
    return DosErrorFromErrno(errno, DosRequest::Create, hostPath);
}

void EraseFile(std::string_view dosName, std::string_view routine) {
    std::string hostPath = ResolvePath(dosName);
    // unlink takes away the name itself, so a link goes and its target stays. Failure leaves by
    // exception here, not by a returned error as in MakeDirectory.
    if (unlink(hostPath.c_str()) != 0)
        ThrowDosError(DosErrorFromErrno(errno, DosRequest::Other, hostPath), routine, dosName);
}

// ---------------------------------------------------------------------------
// Stamps and existence

namespace {

// The host stamp of a packed DOS date and time (local time).
struct timespec StampOf(std::uint16_t packedDate, std::uint16_t packedTime) {
    struct tm local {};
    // The date packs year since 1980, month and day into 7, 4 and 5 bits; the time packs hour,
    // minute and half-seconds into 5, 6 and 5. Date 0x5A21 gives 45, 1, 1, and time 0x6C4F gives
    // 13, 34, 15: 1 January 2025, 13:34:30. tm_year counts from 1900, so 45 becomes 125.
    local.tm_year = (packedDate >> 9) + 1980 - 1900;
    // tm_mon counts from 0. A zero month or day is not refused: mktime normalises it, so an
    // all-zero date becomes 30 November 1979.
    local.tm_mon = ((packedDate >> 5) & 15) - 1;
    local.tm_mday = packedDate & 31;
    local.tm_hour = packedTime >> 11;
    local.tm_min = (packedTime >> 5) & 63;
    local.tm_sec = (packedTime & 31) * 2;
    // Lets mktime work out whether daylight saving time applied on that date; a fixed 0 would put
    // summer stamps an hour off.
    local.tm_isdst = -1;
    return {mktime(&local), 0};
}

// An unknown identity matches nothing. Size and time are not compared, unlike in
// EntryIdentity::SameAs, so a file rewritten in place still counts as the same entry.
bool SameEntry(const struct stat& st, const EntryIdentity& id) {
    return id.known && st.st_dev == id.device && st.st_ino == id.inode;
}

// The path that reaches an open file itself, for the requests that take a
// path (the stored attributes, the access check).
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int SetEntryDateTime(const HeldDirectory& directory, std::string_view entryName, const EntryIdentity& found,
                     std::uint16_t packedDate, std::uint16_t packedTime, bool& leftAsLink, bool& changed,
                     EntryIdentity& after) {
    leftAsLink = changed = false;
    // The paths that change nothing thus hand back the identity the caller already had.
    after = found;
    // A directory that is not open but recorded no error still yields a failure, so DosOk is never
    // returned for it.
    if (!directory.IsOpen()) return directory.Error() != DosOk ? directory.Error() : PathNotFound;
    std::string name(entryName);
    std::string hostPath = directory.HostPathOf(entryName);
    // A link may lead anywhere: what it leads to is not ours to re-date.
    struct stat st {};
    leftAsLink = fstatat(directory.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (leftAsLink) return DosOk;
    // O_NOFOLLOW turns a link put there since the check above into ELOOP, and O_NONBLOCK keeps the
    // open from waiting on a FIFO.
    int fd = openat(directory.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    leftAsLink = fd < 0 && errno == ELOOP;  // made a link just now
    if (leftAsLink) return DosOk;
    if (fd < 0) return DosErrorFromErrno(errno, DosRequest::Open, hostPath);
    // Only the entry found is re-dated; DOS refuses to open a read-only
    // file for writing, whoever asks.
    int error = DosOk;
    // From here on the file is reached through fd, not its name: the attribute check and the
    // second open, for writing, both go through DescriptorPath(fd). A rename in the meantime
    // therefore cannot turn them to another file.
    if (fstat(fd, &st) != 0 || !SameEntry(st, found)) {
        changed = true;
    } else if (DosAttributesOf(DescriptorPath(fd)) & AttrReadOnly) {
        error = AccessDenied;
    } else if (int rw = open(DescriptorPath(fd).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); rw < 0) {
        error = DosErrorFromErrno(errno, DosRequest::Open, hostPath);
    } else {
        // futimens takes the access time first and the modification time second; both get the DOS
        // stamp.
        struct timespec stamp[2] = {StampOf(packedDate, packedTime), {0, 0}};
        stamp[1] = stamp[0];
        if (futimens(rw, stamp) != 0) error = DosErrorFromErrno(errno, DosRequest::Write);
        else if (fstat(rw, &st) == 0) after = IdentityOf(st);
        close(rw);
    }
    // Closed last, because DescriptorPath(fd) leads to the file only while fd is open.
    close(fd);
    return error;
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

bool IsDirectory(std::string_view dosName) {
    struct stat st {};
    return stat(ResolvePath(dosName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
// Device and inode pairs, so a file is recognised under any of its hard links. Entries are only
// added, and noting a file twice merely repeats its pair.
std::vector<std::pair<dev_t, ino_t>> OwnFiles;
}  // namespace

void NoteOwnFile(std::string_view dosName) {
    struct stat st {};
    std::string hostPath = ResolvePath(dosName);
    // stat follows a link, so the file that is read gets noted and not the link to it. A name that
    // cannot be looked up is passed over silently.
    if (!hostPath.empty() && stat(hostPath.c_str(), &st) == 0) OwnFiles.emplace_back(st.st_dev, st.st_ino);
}

bool IsOwnFile(const EntryIdentity& identity) {
    if (!identity.known) return false;
    for (const auto& [device, inode] : OwnFiles)
        if (device == identity.device && inode == identity.inode) return true;
    return false;
}

std::string HostDirectoryOf(std::string_view dosDirectory) {
    return ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
}

bool MayRemoveEntry(const std::string& hostDirectory, std::string_view entryName) {
    const char* directory = hostDirectory.empty() ? "." : hostDirectory.c_str();
    struct stat dir {
    }, entry{};
    // Removing a name needs both write and search permission on the directory. AT_EACCESS asks for
    // the effective user, the one geteuid gives below.
    if (stat(directory, &dir) != 0 || faccessat(AT_FDCWD, directory, W_OK | X_OK, AT_EACCESS) != 0) return false;
    // Without the sticky bit the entry is not looked at, so a missing one also gives true. In a
    // root-owned directory of mode 1777, user 1000 goes on to the next line and may remove only
    // entries with owner 1000.
    if (!(dir.st_mode & S_ISVTX) || geteuid() == 0 || dir.st_uid == geteuid()) return true;
    return lstat(JoinHost(hostDirectory, std::string(entryName)).c_str(), &entry) == 0 && entry.st_uid == geteuid();
}

EntryIdentity IdentifyEntry(std::string_view dosDirectory, std::string_view entryName) {
    struct stat st {};
    if (lstat(JoinHost(HostDirectoryOf(dosDirectory), std::string(entryName)).c_str(), &st) != 0) return {};
    return IdentityOf(st);
}

EntryIdentity IdentifyEntry(const HeldDirectory& directory, std::string_view entryName) {
    struct stat st {};
    if (!directory.IsOpen() ||
        fstatat(directory.Descriptor(), std::string(entryName).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return IdentityOf(st);
}

bool IsTrustedEntry(std::string_view dosDirectory, std::string_view entryName) {
    return !FollowLinks(JoinHost(HostDirectoryOf(dosDirectory), std::string(entryName))).empty();
}

bool IsTrustedEntry(const HeldDirectory& directory, std::string_view entryName) {
    return directory.IsOpen() && !FollowLinks(directory.HostPathOf(entryName)).empty();
}

int LinkHops(const std::string& hostDirectory, std::string_view entryName) {
    int hops = 0;
    FollowLinks(JoinHost(hostDirectory, entryName), &hops);
    return hops;
}

namespace {

// Opens the entry a lookup found as ReadFoundFile reads it: DOS error 0
// and fd (-1 with changed when it is no longer that regular file, or a
// link to one that passes the link rule).
int OpenFoundEntry(const HeldDirectory& directory, std::string_view entryName, const EntryIdentity& found,
                   bool& changed, int& fd) {
    changed = false;
    fd = -1;
    if (!directory.IsOpen()) return directory.Error() != DosOk ? directory.Error() : PathNotFound;
    std::string name(entryName);
    int at = directory.Descriptor();
    // Tried first without following, so that a plain file needs one open and ELOOP singles out a
    // link.
    int opened = openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    bool same = true;
    if (opened < 0 && errno == ELOOP) {
        // The link found, as long as it passes the link rule; still that
        // link once opened.
        if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameEntry(st, found) ||
            !IsTrustedEntry(directory, entryName)) {
            changed = true;
            return DosOk;
        }
        // This open follows the link and looks the name up again, so the link is compared with
        // found once more afterwards. The identity is the link's own; of the file behind it only
        // its being regular is checked.
        opened = openat(at, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A failed open counts as the same entry, so it skips the changed branch and its errno is
        // still there for the error return below.
        same = opened < 0 || (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(st, found) &&
                              fstat(opened, &st) == 0 && S_ISREG(st.st_mode));
    } else if (opened >= 0) {
        // Judged on the descriptor. A directory can be opened for reading too, and the regular
        // file test sends it to changed.
        same = fstat(opened, &st) == 0 && S_ISREG(st.st_mode) && SameEntry(st, found);
    }
    if (!same) {
        close(opened);
        changed = true;
        return DosOk;
    }
    if (opened < 0) return DosErrorFromErrno(errno, DosRequest::Open, directory.HostPathOf(entryName));
    // The caller owns the descriptor from here; the other returns leave fd at -1.
    fd = opened;
    return DosOk;
}

}  // namespace

int ReadFoundFile(const HeldDirectory& directory, std::string_view entryName, const EntryIdentity& found, bool& changed,
                  const std::function<void(const unsigned char*, std::size_t)>& take) {
    FoundFile file;
    if (int error = file.Open(directory, entryName, found, changed); error != DosOk || changed) return error;
    // One buffer shared by all calls: take must use the bytes before it returns and must not call
    // ReadFoundFile itself.
    static unsigned char block[65536];
    for (;;) {
        std::size_t got = 0;
        // An error midway does not take back the blocks already passed to take.
        if (int error = file.Read(block, sizeof block, got); error != DosOk) return error;
        if (got == 0) return DosOk;
        take(block, got);
    }
}

FoundFile::~FoundFile() { Close(); }

int FoundFile::Open(const HeldDirectory& directory, std::string_view entryName, const EntryIdentity& found,
                    bool& changed) {
    // Lets one object be opened again without leaking the earlier descriptor; if the new open
    // fails, nothing is open.
    Close();
    return OpenFoundEntry(directory, entryName, found, changed, fd_);
}

int FoundFile::Read(void* data, std::size_t size, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return FileNotOpen;
    for (;;) {
        ssize_t n = read(fd_, data, size);
        // A signal before any byte was read is no error, so the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorFromErrno(errno, DosRequest::Read);
        got = static_cast<std::size_t>(n);
        return DosOk;
    }
}

int FoundFile::Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position) {
    if (fd_ < 0) return FileNotOpen;
    int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    // In a 100-byte file, offset -10 from End gives position 90. A target before the start fails
    // and leaves both the file offset and position as they were; one past the end is allowed, and
    // the next Read then gets 0.
    off_t at = lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) return DosErrorFromErrno(errno, DosRequest::Other);
    position = static_cast<std::int64_t>(at);
    return DosOk;
}

void FoundFile::Close() {
    if (fd_ >= 0) close(fd_);
    // Makes a second Close, or the destructor after a Close, do nothing.
    fd_ = -1;
}

bool StillNamesHeldDirectory(const HeldDirectory& directory) {
    if (!directory.IsOpen()) return false;
    HeldDirectory now;
    struct stat held {
    }, named{};
    // Opens the name anew and compares device and inode while both directories are open, so the
    // inode number cannot have been reused in between.
    return now.Open(directory.DosName()) == DosOk && fstat(directory.Descriptor(), &held) == 0 &&
           fstat(now.Descriptor(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int CheckMoveDirectory(std::string_view dosName, std::string_view dosTicketDirectory, std::string& hostPath,
                       std::string& problem) {
    hostPath = WithoutTrailingSlashes(ResolvePath(dosName));
    // Every link on the way under the link rule; the path keeps its own
    // spelling (the screen and the log show it).
    std::string end = hostPath.empty() || FollowEveryLink(hostPath).empty() ? std::string() : FollowLinks(hostPath);
    struct stat st {};
    // Tested before the directory check, because an empty end also stands for a name that did not
    // resolve, which is reported as no directory instead.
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
    // Must come before HostDirectoryOf, which turns an empty name into the current directory; a
    // move into that one would then be refused.
    if (dosTicketDirectory.empty()) return DosOk;
    std::string ticketDirectory = HostDirectoryOf(dosTicketDirectory);
    // Compared by device and inode, so another spelling or a link to the ticket directory is
    // caught as well.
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
    if (hostPath.empty() || lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink <= 1) return false;
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    struct stat dir {};
    // When the directory cannot be examined the answer is the cautious one, true.
    if (stat(directory.empty() ? "." : directory.c_str(), &dir) != 0) return true;
    bool ownerIsUs = dir.st_uid == geteuid() || dir.st_uid == 0;
    // Another owner is enough whatever the mode, since an owner can change it. For a directory of
    // this user, 0755 gives false and 0775 gives true.
    return !ownerIsUs || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace platform
