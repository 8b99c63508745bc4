// DOS names on a POSIX file system: "\" and "/" both separate, a drive
// prefix names a directory, and every existing component is found whatever
// its letter case.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct stat;

namespace platform {

// The host path for a DOS name. "X:" stands for $DOSDRIVE_X when set, else
// for the root. Each existing component is taken as spelled when it exists
// so (one stat, no scan); otherwise the one entry of its directory that
// matches without regard to case; a component that matches nothing keeps its
// spelling, and so does everything after it. A NUL ends the name.
std::string ResolvePath(std::string_view dosName);

// Splits a DOS name into its directory part (with its separator) and its last
// component: "C:\FD\*.TIC" gives "C:\FD\" and "*.TIC".
void SplitDosName(std::string_view dosName, std::string_view& directory, std::string_view& last);

// DOS wildcard match without regard to case: the name and the pattern are
// each split at their last dot; "*" and "?" work within the two halves, so
// "*" does not match TEST.EXE while "*.*" matches TEST.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// True for "\\" and "/", the two separators of a DOS name.
bool IsSeparator(char c);

// True when a name holds "*" or "?".
bool HasWildcard(std::string_view name);

// True for a name that can only mean one entry of a directory: not empty,
// not "." or "..", and free of separators, drive colons, wildcards and
// control characters.
bool IsPlainFileName(std::string_view name);

// Reads a host directory now and shows each name ("." and ".." left out)
// to visit; the index behind ResolvePath is renewed from the same reading,
// so a search and the lookups after it read the directory once. DOS error 0,
// or 3 when there is no such directory, 5 when it may not be read.
[[nodiscard]] int ScanDirectory(const std::string& hostDirectory, const std::function<void(std::string_view)>& visit);

// A DOS directory resolved once and held open, so that a run that reaches
// many entries of one directory walks its path once and reaches each entry
// relative to it (fstatat, openat), whatever is renamed on the way to it
// meanwhile. It is held without being read (O_PATH): a directory that may
// be passed through but not listed still gives its entries.
class HeldDirectory {
public:
    HeldDirectory() = default;
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    ~HeldDirectory() { Close(); }

    // DOS error 0 when held; 3 when there is no such directory, 5 when the
    // way to it may not be passed.
    [[nodiscard]] int Open(std::string_view dosDirectory);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The error of the last Open (0 while held).
    int Error() const { return error_; }
    // True when it was opened (held or not) for that DOS name.
    bool IsFor(std::string_view dosDirectory) const { return tried_ && dosName_ == dosDirectory; }
    int Descriptor() const { return fd_; }
    const std::string& DosName() const { return dosName_; }
    // The host path of an entry in it, for the requests that take no
    // directory descriptor.
    std::string HostPathOf(std::string_view entryName) const;
    // The host path of the directory itself.
    const std::string& HostPath() const { return hostPath_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool tried_ = false;
    std::string dosName_;
    std::string hostPath_;
};

// ScanDirectory for a held directory.
[[nodiscard]] int ScanDirectory(const HeldDirectory& directory, const std::function<void(std::string_view)>& visit);

// The entry of a held directory that a name means, found as ResolvePath
// finds a last component: its spelling and its lstat. A name with capitals
// is looked up first in the listing that this run read of the directory,
// which holds every spelling with capitals: a spelling it does not hold is
// not asked for. What the listing does not find is asked for as
// ResolvePath does, the listing read again when the directory changed.
bool FindEntry(const HeldDirectory& directory, std::string_view name, std::string& spelling, struct stat& entry);

// How many times directories have been read since the program started.
std::size_t DirectoryReads();

// Drops the case-insensitive lookup cache (the tests change directories
// behind its back).
void ForgetDirectoryIndex();

}  // namespace platform
