// DOS names on a POSIX file system: "\" and "/" both separate, a drive
// prefix names a directory, and every existing component is found whatever
// its letter case.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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

// How many times directories have been read since the program started.
std::size_t DirectoryReads();

// Drops the case-insensitive lookup cache (the tests change directories
// behind its back).
void ForgetDirectoryIndex();

}  // namespace platform
