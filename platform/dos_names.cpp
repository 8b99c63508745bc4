#include "platform/dos_names.h"

#include <cstdlib>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unordered_map>

namespace platform {

namespace {

unsigned char AsciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
    return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Lower-cased names of one directory, read once and kept until the
// directory changes (its modification or change time moves), so that a run
// that looks up many names in one directory scans it once.
struct DirectoryIndex {
    struct timespec mtime {};
    struct timespec ctime {};
    std::unordered_map<std::string, std::string> byLowerName;
};

std::map<std::string, DirectoryIndex>& IndexCache() {
    static std::map<std::string, DirectoryIndex> cache;
    return cache;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const DirectoryIndex* IndexOf(const std::string& directory) {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    DirectoryIndex& index = IndexCache()[directory];
    if (!index.byLowerName.empty() && SameTime(index.mtime, st.st_mtim) &&
        SameTime(index.ctime, st.st_ctim))
        return &index;
    index.byLowerName.clear();
    index.mtime = st.st_mtim;
    index.ctime = st.st_ctim;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return &index;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Several spellings of one name: the first in name order wins, so the
        // choice does not depend on the order of the directory.
        auto [it, added] = index.byLowerName.emplace(LowerCase(name), name);
        if (!added && name < it->second) it->second = name;
    }
    closedir(dir);
    return &index;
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
        const DirectoryIndex* index = IndexOf(current.empty() ? "." : current);
        auto found = index ? index->byLowerName.find(LowerCase(component))
                           : std::unordered_map<std::string, std::string>::const_iterator{};
        if (index && found != index->byLowerName.end()) {
            current = Join(current, found->second);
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
