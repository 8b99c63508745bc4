#include "platform/dos/dos_names.h"

#include "platform/dos/host_files.h"
#include "platform/dos/host_path.h"
#include "platform/program/dos_error.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The names of one directory, for finding a name whatever its case: read
// once and kept while the directory stays as it was (its modification and
// change times), so that a run that looks up many names in one directory
// reads it once. Most names on Linux have no capitals; of those only a bit
// in a filter is kept (the spelling is the wanted name in lower case), and a
// hit is checked with one lstat. The others lie in one buffer, each
// ended by a NUL, reached through a hash table of folded names that keeps,
// of several spellings, the one first in byte order. No spelling in lower
// case only comes before one with capitals, so that is the first too.
struct DirectoryIndex {
    struct timespec mtime {};
    struct timespec ctime {};
    struct timespec readAt {};
    std::size_t entries = 0;
    std::string spelled;               // the names with capitals
    std::vector<std::uint32_t> slots;  // offset + 1 into spelled; 0 is free
    std::size_t spelledCount = 0;
    std::vector<std::uint64_t> lowerCaseNames;  // the filter, by FoldedHash
    // While a directory is read: the hashes of its first names without
    // capitals, so that a small directory never fills the whole filter.
    std::vector<std::uint64_t> firstHashes;
};

// Looked up by a view of the name, so that finding an entry copies nothing.
std::map<std::string, DirectoryIndex, std::less<>>& IndexCache() {
    static std::map<std::string, DirectoryIndex, std::less<>> cache;
    return cache;
}

// One directory, one entry: "/srv/tic/" and "/srv/tic" are the same.
DirectoryIndex& IndexEntry(const std::string& directory) {
    std::string_view key = directory;
    while (key.size() > 1 && key.back() == '/') key.remove_suffix(1);
    auto& cache = IndexCache();
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    return cache.emplace(std::string(key), DirectoryIndex{}).first->second;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

long long Nanoseconds(const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

// File times move in coarse steps: a change soon after the directory was
// read may leave its times as they were. An index read well after the last
// change is certain; another one is read again before a name is reported
// missing.
bool Certain(const DirectoryIndex& index) { return Nanoseconds(index.readAt) - Nanoseconds(index.mtime) > 50000000LL; }

std::string_view NameAt(const DirectoryIndex& index, std::uint32_t slot) {
    return std::string_view(index.spelled.data() + slot - 1);
}

bool HasCapitals(std::string_view name) {
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// FNV-1a over the name in lower case.
std::uint64_t FoldedHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : name) hash = (hash ^ AsciiLower(static_cast<unsigned char>(c))) * 1099511628211ULL;
    return hash;
}

// The slot that holds the name's spelling, or the free slot where it goes.
std::uint32_t& SlotFor(DirectoryIndex& index, std::string_view name) {
    std::size_t mask = index.slots.size() - 1;
    for (std::size_t at = FoldedHash(name) & mask;; at = (at + 1) & mask) {
        std::uint32_t& slot = index.slots[at];
        if (slot == 0 || SameFolded(NameAt(index, slot), name)) return slot;
    }
}

// Doubles the table (kept at most half full) and puts every name back.
void GrowSlots(DirectoryIndex& index) {
    std::vector<std::uint32_t> old(std::max<std::size_t>(16, index.slots.size() * 2), 0);
    old.swap(index.slots);
    for (std::uint32_t slot : old)
        if (slot != 0) SlotFor(index, NameAt(index, slot)) = slot;
}

void AddSpelled(DirectoryIndex& index, std::string_view name) {
    if (2 * (index.spelledCount + 1) > index.slots.size()) GrowSlots(index);
    std::uint32_t& slot = SlotFor(index, name);
    if (slot != 0 && !(name < NameAt(index, slot))) return;
    if (slot == 0) ++index.spelledCount;
    slot = static_cast<std::uint32_t>(index.spelled.size() + 1);
    index.spelled.append(name);
    index.spelled.push_back('\0');
}

// The filter's size while a directory is read: 2^21 bits, 256 KB. Once the
// count is known it is folded down to about 16 bits a name.
constexpr std::size_t FilterWords = std::size_t{1} << 15;

// The hashes kept before the whole filter is made: 32 KB.
constexpr std::size_t FirstHashesKept = 4096;

void SetFilterBit(std::vector<std::uint64_t>& words, std::uint64_t hash) {
    std::uint64_t bit = hash & (words.size() * 64 - 1);
    words[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

void AddLowerCase(DirectoryIndex& index, std::string_view name) {
    std::uint64_t hash = FoldedHash(name);
    if (index.lowerCaseNames.empty()) {
        if (index.firstHashes.size() < FirstHashesKept) {
            index.firstHashes.push_back(hash);
            return;
        }
        index.lowerCaseNames.assign(FilterWords, 0);
        for (std::uint64_t kept : index.firstHashes) SetFilterBit(index.lowerCaseNames, kept);
        std::vector<std::uint64_t>().swap(index.firstHashes);
    }
    SetFilterBit(index.lowerCaseNames, hash);
}

bool MayBeLowerCase(const DirectoryIndex& index, std::string_view name) {
    if (index.lowerCaseNames.empty()) return false;
    std::uint64_t bit = FoldedHash(name) & (index.lowerCaseNames.size() * 64 - 1);
    return (index.lowerCaseNames[bit / 64] >> (bit % 64)) & 1;
}

// Halving a filter indexed by the low bits of a hash keeps every name in it.
// A filter made of the kept hashes at its folded size is the very filter
// that folding the whole one gives.
void FoldFilter(DirectoryIndex& index, std::size_t lowerCaseCount) {
    std::vector<std::uint64_t>& words = index.lowerCaseNames;
    if (words.empty()) {
        std::size_t size = FilterWords;
        while (size > 1 && size * 64 / 2 >= lowerCaseCount * 16) size /= 2;
        words.assign(size, 0);
        for (std::uint64_t kept : index.firstHashes) SetFilterBit(words, kept);
        std::vector<std::uint64_t>().swap(index.firstHashes);
        return;
    }
    std::size_t size = words.size();
    while (size > 1 && size * 64 / 2 >= lowerCaseCount * 16) {
        size /= 2;
        for (std::size_t i = 0; i < size; ++i) words[i] |= words[i + size];
    }
    words.resize(size);
    words.shrink_to_fit();
}

void ClearIndex(DirectoryIndex& index, const struct stat& st) {
    index.entries = 0;
    index.spelled.clear();
    index.slots.clear();
    index.spelledCount = 0;
    index.lowerCaseNames.clear();
    index.firstHashes.clear();
    index.mtime = st.st_mtim;
    index.ctime = st.st_ctim;
    clock_gettime(CLOCK_REALTIME, &index.readAt);
}

std::size_t gDirectoryReads = 0;

// Fills the index from an open directory whose status is st.
void FillIndex(DIR* dir, const struct stat& st, DirectoryIndex& index,
               const std::function<void(std::string_view)>& visit) {
    ++gDirectoryReads;
    ClearIndex(index, st);
    while (struct dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (visit) visit(name);
        ++index.entries;
        if (HasCapitals(name)) AddSpelled(index, name);
        else AddLowerCase(index, name);
    }
    closedir(dir);
    if (!index.lowerCaseNames.empty() || !index.firstHashes.empty())
        FoldFilter(index, index.entries - index.spelledCount);
}

bool ReadIndex(const std::string& directory, DirectoryIndex& index,
               const std::function<void(std::string_view)>& visit) {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return false;
    FillIndex(dir, st, index, visit);
    return true;
}

// The same through a held directory: a reading of its own ("." opened
// anew), so that no other reading's position is disturbed.
bool ReadIndex(const HeldDirectory& directory, DirectoryIndex& index,
               const std::function<void(std::string_view)>& visit) {
    struct stat st {};
    if (!directory.IsOpen()) {
        errno = ENOENT;
        return false;
    }
    if (fstat(directory.Descriptor(), &st) != 0) return false;
    int fd = openat(directory.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    FillIndex(dir, st, index, visit);
    return true;
}

// The index of a directory, read now when the one kept is out of date.
DirectoryIndex* IndexOf(const std::string& directory) {
    struct stat st {};
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    DirectoryIndex& index = IndexEntry(directory);
    if (index.entries != 0 && SameTime(index.mtime, st.st_mtim) && SameTime(index.ctime, st.st_ctim)) return &index;
    if (!ReadIndex(directory, index, nullptr)) return nullptr;
    return &index;
}

// The spelling of the one entry that matches without regard to case.
bool FindFolded(DirectoryIndex& index, const std::string& directory, std::string_view name, std::string& spelling) {
    if (!index.slots.empty()) {
        if (std::uint32_t slot = SlotFor(index, name); slot != 0) {
            spelling = std::string(NameAt(index, slot));
            return true;
        }
    }
    if (!MayBeLowerCase(index, name)) return false;
    std::string lowerCase(name);
    for (char& c : lowerCase) c = AsciiLower(c);
    struct stat st {};
    if (lowerCase == name || lstat(JoinHost(directory, lowerCase).c_str(), &st) != 0) return false;
    spelling = std::move(lowerCase);
    return true;
}

bool LookUpFolded(const std::string& directory, std::string_view name, std::string& spelling) {
    DirectoryIndex* index = IndexOf(directory);
    if (index == nullptr) return false;
    if (FindFolded(*index, directory, name, spelling)) return true;
    if (Certain(*index)) return false;
    if (!ReadIndex(directory, *index, nullptr)) return false;
    return FindFolded(*index, directory, name, spelling);
}

bool LstatAt(int fd, std::string_view name, struct stat& st) {
    return fstatat(fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// True once the directory has been read (it may have been empty).
bool Listed(const DirectoryIndex& index) { return index.readAt.tv_sec != 0 || index.readAt.tv_nsec != 0; }

// True when the index holds a spelling of the name other than its own.
bool ListsOtherSpelling(DirectoryIndex& index, std::string_view name) {
    if (index.slots.empty()) return false;
    std::uint32_t slot = SlotFor(index, name);
    return slot != 0 && NameAt(index, slot) != name;
}

// FindFolded in a held directory, giving the entry's lstat too.
bool FindFoldedAt(int fd, DirectoryIndex& index, std::string_view name, std::string& spelling, struct stat& st) {
    if (!index.slots.empty()) {
        if (std::uint32_t slot = SlotFor(index, name); slot != 0) {
            std::string listed(NameAt(index, slot));
            if (!LstatAt(fd, listed, st)) return false;
            spelling = std::move(listed);
            return true;
        }
    }
    if (!MayBeLowerCase(index, name)) return false;
    std::string lowerCase(name);
    for (char& c : lowerCase) c = static_cast<char>(AsciiLower(static_cast<unsigned char>(c)));
    if (lowerCase == name || !LstatAt(fd, lowerCase, st)) return false;
    spelling = std::move(lowerCase);
    return true;
}

// The index of a held directory, read again when the directory changed
// since (its modification and change times).
bool RenewIndex(const HeldDirectory& directory, DirectoryIndex& index) {
    struct stat st {};
    if (fstat(directory.Descriptor(), &st) != 0) return false;
    if (Listed(index) && SameTime(index.mtime, st.st_mtim) && SameTime(index.ctime, st.st_ctim)) return true;
    return ReadIndex(directory, index, nullptr);
}

bool MatchPart(std::string_view pattern, std::string_view name) {
    // Plain backtracking glob over one half of a name.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(static_cast<unsigned char>(pattern[p])) ==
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

int HeldDirectory::Open(std::string_view dosDirectory) {
    Close();
    tried_ = true;
    dosName_ = std::string(dosDirectory);
    hostPath_ = ResolvePath(dosDirectory.empty() ? std::string_view(".") : dosDirectory);
    fd_ = open(hostPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) error_ = DosOk;
    else error_ = (errno == EACCES || errno == EPERM) ? AccessDenied : PathNotFound;
    return error_;
}

void HeldDirectory::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    tried_ = false;
}

std::string HeldDirectory::HostPathOf(std::string_view entryName) const { return JoinHost(hostPath_, entryName); }

int ScanDirectory(const HeldDirectory& directory, const std::function<void(std::string_view)>& visit) {
    if (!directory.IsOpen()) return directory.Error() != DosOk ? directory.Error() : PathNotFound;
    if (ReadIndex(directory, IndexEntry(directory.HostPath()), visit)) return DosOk;
    return (errno == EACCES || errno == EPERM) ? AccessDenied : PathNotFound;
}

bool FindEntry(const HeldDirectory& directory, std::string_view name, std::string& spelling, struct stat& entry) {
    if (!directory.IsOpen() || name.empty()) return false;
    int fd = directory.Descriptor();
    DirectoryIndex& index = IndexEntry(directory.HostPath());
    if (Listed(index) && HasCapitals(name) && !ListsOtherSpelling(index, name) &&
        FindFoldedAt(fd, index, name, spelling, entry))
        return true;
    if (LstatAt(fd, name, entry)) {
        spelling = std::string(name);
        return true;
    }
    if (name == "." || name == ".." || !RenewIndex(directory, index)) return false;
    if (FindFoldedAt(fd, index, name, spelling, entry)) return true;
    if (Certain(index) || !ReadIndex(directory, index, nullptr)) return false;
    return FindFoldedAt(fd, index, name, spelling, entry);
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
        variable[9] = AsciiUpper(rest[0]);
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
        // A name under "." keeps its "./": a resolved name has always shown it.
        static const std::string dotSlash = "./";
        const std::string& under = current == "." ? dotSlash : current;
        std::string exact = JoinHost(under, component);
        if (!stillExists || component == "." || component == ".." || HostEntryExists(exact)) {
            current = exact;
            continue;
        }
        std::string spelling;
        if (LookUpFolded(current.empty() ? "." : current, component, spelling)) {
            current = JoinHost(under, spelling);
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

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || IsSeparator(c) || c == ':' || c == '*' || c == '?') return false;
    }
    return true;
}

}  // namespace platform
