#include "platform/dos/directory_search.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/host_path.h"
#include "platform/dos/stored_attributes.h"
#include "platform/program/dos_error.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <fcntl.h>

namespace platform {

namespace {

// The stored attributes of a path, from the whole value of user.DOSATTRIB:
// Samba's values fit the buffer, so one call does; a longer value is asked
// its size and read again (a few times, should it keep growing), never cut.
bool AttributeFromXattr(const std::string& hostPath, std::uint8_t& attr) {
    char small[256];
    ssize_t length = getxattr(hostPath.c_str(), StoredAttributesName, small, sizeof small);
    std::optional<std::uint8_t> stored;
    if (length >= 0) {
        stored = ParseStoredAttributes(std::string_view(small, static_cast<std::size_t>(length)));
    } else {
        std::string value;
        for (int attempt = 0; attempt < 4 && length < 0 && errno == ERANGE; ++attempt) {
            ssize_t size = getxattr(hostPath.c_str(), StoredAttributesName, nullptr, 0);
            if (size < 0) return false;
            // At least a byte: a buffer of none would only ask the size again.
            value.resize(std::max<std::size_t>(static_cast<std::size_t>(size), 1));
            length = getxattr(hostPath.c_str(), StoredAttributesName, value.data(), value.size());
        }
        if (length < 0) return false;
        value.resize(static_cast<std::size_t>(length));
        stored = ParseStoredAttributes(value);
    }
    if (!stored) return false;
    attr = *stored;
    return true;
}

// Read-only is what nobody may write: a file this user may not write, and
// one without any write permission bit, which DOS would refuse even to root.
bool NobodyMayWrite(const std::string& hostPath, const struct stat& st) {
    return faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0;
}

// What may be known of who may write: everything (asking the host), or
// only what the mode and the stored byte tell, which is all a search needs.
enum class WriteAccess { Asked, NotAsked };

// Whether the last component of a path (as LastComponent gives it) begins
// with a dot, without copying it.
bool LastComponentIsDotted(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (std::size_t slash = path.find_last_of('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path.starts_with('.');
}

std::uint8_t AttributesFromStat(const std::string& hostPath, const struct stat& st, WriteAccess access) {
    std::uint8_t attr = 0;
    auto readOnly = [&] {
        return S_ISREG(st.st_mode) &&
               ((st.st_mode & 0222) == 0 || (access == WriteAccess::Asked && NobodyMayWrite(hostPath, st)));
    };
    if (AttributeFromXattr(hostPath, attr)) {
        // Stored attributes add to what the host allows, never take away.
        if (readOnly()) attr |= AttrReadOnly;
        return attr;
    }
    if (S_ISDIR(st.st_mode)) return AttrDirectory;
    if (!S_ISREG(st.st_mode)) return AttrSystem;
    attr = AttrArchive;
    if (readOnly()) attr |= AttrReadOnly;
    if (LastComponentIsDotted(hostPath)) attr |= AttrHidden;
    return attr;
}

// An entry is found unless it carries hidden, system or directory bits that
// the mask does not ask for.
bool AdmittedByMask(std::uint8_t attr, std::uint8_t mask) {
    const std::uint8_t special = AttrHidden | AttrSystem | AttrDirectory;
    return (attr & special & ~mask) == 0;
}

// Fills a hit from the entry's lstat: a link is judged by what it leads
// to. False when the mask does not admit it, or a link leads nowhere.
bool JudgeEntry(const HeldDirectory& directory, std::uint8_t mask, const struct stat& entry, SearchRec& rec,
                struct timespec& mtime) {
    rec.link = S_ISLNK(entry.st_mode);
    struct stat st = entry;
    if (rec.link && fstatat(directory.Descriptor(), rec.name.c_str(), &st, 0) != 0) return false;
    static std::string path;  // reused: a search judges every entry it matches
    JoinHost(directory.HostPath(), rec.name, path);
    rec.attr = AttributesFromStat(path, st, WriteAccess::NotAsked);
    if (!AdmittedByMask(rec.attr, mask)) return false;
    rec.size = static_cast<std::uint64_t>(st.st_size);
    mtime = st.st_mtim;
    return true;
}

}  // namespace

std::uint8_t DosAttributesOf(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return 0;
    return AttributesFromStat(hostPath, st, WriteAccess::Asked);
}

// ---------------------------------------------------------------------------
// Directory search

int DirectorySearch::FindFirst(std::string_view dosPattern, std::uint8_t mask, SearchRec& rec) {
    hits_.clear();
    next_ = 0;
    // A DOS name ends at a NUL byte; one that is empty then names nothing.
    if (std::size_t nul = dosPattern.find('\0'); nul != std::string_view::npos) {
        dosPattern = dosPattern.substr(0, nul);
        if (dosPattern.empty()) return PathNotFound;
    }
    // A directory typed with its separator ("/srv/ftn/in/") is that
    // directory; a root alone has no entry to find, as on DOS.
    while (dosPattern.size() > 1 && IsSeparator(dosPattern.back()) && dosPattern[dosPattern.size() - 2] != ':')
        dosPattern.remove_suffix(1);
    std::string_view directory, pattern;
    SplitDosName(dosPattern, directory, pattern);
    if (pattern.empty()) return NoMoreFiles;
    HeldDirectory held;
    if (int error = held.Open(directory); error != DosOk) return error;
    return FindFirst(held, pattern, mask, rec);
}

int DirectorySearch::FindFirst(const HeldDirectory& directory, std::string_view pattern, std::uint8_t mask,
                               SearchRec& rec) {
    hits_.clear();
    next_ = 0;
    found_ = {};
    if (pattern.empty()) return NoMoreFiles;
    if (!directory.IsOpen()) return directory.Error() != DosOk ? directory.Error() : PathNotFound;
    if (!HasWildcard(pattern)) {
        // One name: found by its spelling, or case-insensitively, and judged
        // by its attributes.
        Hit hit;
        struct stat entry {};
        if (!FindEntry(directory, pattern, hit.rec.name, entry)) return errno == EACCES ? AccessDenied : FileNotFound;
        if (!JudgeEntry(directory, mask, entry, hit.rec, hit.mtime)) return FileNotFound;
        found_ = IdentityOf(entry);
        hits_.push_back(std::move(hit));
    } else {
        int read = ScanDirectory(directory, [&](std::string_view name) {
            if (!MatchesWildcard(pattern, name)) return;
            Hit hit;
            hit.rec.name = std::string(name);
            struct stat entry {};
            if (fstatat(directory.Descriptor(), hit.rec.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return;
            if (JudgeEntry(directory, mask, entry, hit.rec, hit.mtime)) hits_.push_back(std::move(hit));
        });
        if (read != DosOk) {
            hits_.clear();
            return read;
        }
        // Arrival order: by modification time, then by name.
        std::sort(hits_.begin(), hits_.end(), [](const Hit& a, const Hit& b) {
            if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
            if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec < b.mtime.tv_nsec;
            return a.rec.name < b.rec.name;
        });
    }
    return FindNext(rec);
}

int DirectorySearch::FindNext(SearchRec& rec) {
    if (next_ >= hits_.size()) return NoMoreFiles;
    rec = hits_[next_++].rec;
    return DosOk;
}

}  // namespace platform
