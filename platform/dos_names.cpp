#include "platform/dos_names.h"

#include "platform/dos_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace platform {

namespace {

unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The names of one directory, for finding a name whatever its case: read
// once and kept while the directory stays as it was (its modification and
// change times), so that a run that looks up many names in one directory
// reads it once. The names lie in one buffer, each ended by a NUL; the
// offsets are sorted by the name in small letters, then by its spelling,
// so the first of several spellings is found first.
struct DirectoryIndex {
    struct timespec mtime {};
    struct timespec ctime {};
    struct timespec readAt {};
    std::string names;
    std::vector<std::uint32_t> sorted;
};

std::map<std::string, DirectoryIndex>& IndexCache() {
    static std::map<std::string, DirectoryIndex> cache;
    return cache;
}

// One directory, one entry: "/srv/tic/" and "/srv/tic" are the same.
DirectoryIndex& IndexEntry(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return IndexCache()[directory];
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long Nanoseconds(const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

// File times move in coarse steps: a change soon after the directory was
// read may leave its times as they were. An index read well after the last
// change is certain; another one is read again before a name is reported
// missing.
bool Certain(const DirectoryIndex& index) {
    return Nanoseconds(index.readAt) - Nanoseconds(index.mtime) > 50000000LL;
}

std::string_view NameAt(const DirectoryIndex& index, std::uint32_t offset) {
    return std::string_view(index.names.data() + offset);
}

// <0, 0, >0 as a is before, equal to or after b, letters compared in small.
int CompareFolded(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = AsciiLower(static_cast<unsigned char>(a[i]));
        unsigned char y = AsciiLower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SortIndex(DirectoryIndex& index) {
    std::sort(index.sorted.begin(), index.sorted.end(), [&index](std::uint32_t a, std::uint32_t b) {
        std::string_view x = NameAt(index, a), y = NameAt(index, b);
        int folded = CompareFolded(x, y);
        return folded != 0 ? folded < 0 : x < y;
    });
}

std::size_t gDirectoryReads = 0;

bool ReadIndex(const std::string& directory, DirectoryIndex& index, const std::function<void(std::string_view)>& visit) {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return false;
    ++gDirectoryReads;
    index.names.clear();
    index.sorted.clear();
    index.mtime = st.st_mtim;
    index.ctime = st.st_ctim;
    clock_gettime(CLOCK_REALTIME, &index.readAt);
    while (struct dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (visit) visit(name);
        index.sorted.push_back(static_cast<std::uint32_t>(index.names.size()));
        index.names.append(name);
        index.names.push_back('\0');
    }
    closedir(dir);
    index.names.shrink_to_fit();
    index.sorted.shrink_to_fit();
    SortIndex(index);
    return true;
}

// The index of a directory, read now when the one kept is out of date.
DirectoryIndex* IndexOf(const std::string& directory) {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    DirectoryIndex& index = IndexEntry(directory);
    if (!index.sorted.empty() && SameTime(index.mtime, st.st_mtim) && SameTime(index.ctime, st.st_ctim))
        return &index;
    if (!ReadIndex(directory, index, nullptr)) return nullptr;
    return &index;
}

// The spelling of the one entry that matches without regard to case.
bool FindFolded(const DirectoryIndex& index, std::string_view name, std::string& spelling) {
    auto at = std::lower_bound(index.sorted.begin(), index.sorted.end(), name, [&index](std::uint32_t offset, std::string_view wanted) {
        return CompareFolded(NameAt(index, offset), wanted) < 0;
    });
    if (at == index.sorted.end() || CompareFolded(NameAt(index, *at), name) != 0) return false;
    spelling = std::string(NameAt(index, *at));
    return true;
}

bool LookUpFolded(const std::string& directory, std::string_view name, std::string& spelling) {
    DirectoryIndex* index = IndexOf(directory);
    if (index == nullptr) return false;
    if (FindFolded(*index, name, spelling)) return true;
    if (Certain(*index)) return false;
    if (!ReadIndex(directory, *index, nullptr)) return false;
    return FindFolded(*index, name, spelling);
}

std::string Join(const std::string& directory, std::string_view name) {
    if (directory.empty()) return std::string(name);
    if (directory.back() == '/') return directory + std::string(name);
    return directory + "/" + std::string(name);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool MatchPart(std::string_view pattern, std::string_view name) {
    // Plain backtracking glob over one half of a name.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' ||
             AsciiLower(static_cast<unsigned char>(pattern[p])) ==
                 AsciiLower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void SplitAtLastDot(std::string_view s, std::string_view& base, std::string_view& ext) {
    std::size_t dot = s.find_last_of('.');
    if (dot == std::string_view::npos) {
        base = s;
        ext = {};
    } else {
        base = s.substr(0, dot);
        ext = s.substr(dot + 1);
    }
}

}  // namespace

void ForgetDirectoryIndex() { IndexCache().clear(); }

std::size_t DirectoryReads() { return gDirectoryReads; }

int ScanDirectory(const std::string& hostDirectory, const std::function<void(std::string_view)>& visit) {
    if (ReadIndex(hostDirectory, IndexEntry(hostDirectory), visit)) return DosOk;
    return (errno == EACCES || errno == EPERM) ? AccessDenied : PathNotFound;
}

std::string ResolvePath(std::string_view dosName) {
    // A DOS name ends at a NUL byte, as every name handed to DOS does; one
    // that is empty then names nothing at all.
    if (std::size_t nul = dosName.find('\0'); nul != std::string_view::npos) {
        dosName = dosName.substr(0, nul);
        if (dosName.empty()) return {};
    }
    std::string current;
    std::string_view rest = dosName;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        char variable[] = "DOSDRIVE_X";
        variable[9] = static_cast<char>(rest[0] & ~0x20);
        const char* mapped = std::getenv(variable);
        current = (mapped != nullptr && *mapped != '\0') ? mapped : "/";
        rest.remove_prefix(2);
    } else if (!rest.empty() && IsSeparator(rest.front())) {
        current = "/";
    }
    bool stillExists = true;
    bool trailingSeparator = !rest.empty() && IsSeparator(rest.back());
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view component = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (component.empty()) continue;
        std::string exact = Join(current, component);
        if (!stillExists || component == "." || component == ".." || Exists(exact)) {
            current = exact;
            continue;
        }
        std::string spelling;
        if (LookUpFolded(current.empty() ? "." : current, component, spelling)) {
            current = Join(current, spelling);
        } else {
            current = exact;
            stillExists = false;
        }
    }
    if (current.empty()) current = ".";
    if (trailingSeparator && current.back() != '/') current += '/';
    return current;
}

void SplitDosName(std::string_view dosName, std::string_view& directory, std::string_view& last) {
    std::size_t cut = 0;
    for (std::size_t i = 0; i < dosName.size(); ++i)
        if (IsSeparator(dosName[i]) || (i == 1 && dosName[i] == ':')) cut = i + 1;
    directory = dosName.substr(0, cut);
    last = dosName.substr(cut);
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    std::string_view patternBase, patternExt, nameBase, nameExt;
    SplitAtLastDot(pattern, patternBase, patternExt);
    SplitAtLastDot(name, nameBase, nameExt);
    return MatchPart(patternBase, nameBase) && MatchPart(patternExt, nameExt);
}

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?')
            return false;
    }
    return true;
}

}  // namespace platform
