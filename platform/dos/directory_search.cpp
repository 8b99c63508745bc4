#include "platform/dos/directory_search.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <fcntl.h>

namespace platform {

namespace {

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
    while (dosPattern.size() > 1 && IsSeparator(dosPattern.back()) &&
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

}  // namespace platform
