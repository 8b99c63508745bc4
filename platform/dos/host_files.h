// Small files at host paths (no DOS name lookup): written durably, read
// whole, trusted only when this user alone can have written them, set
// aside and removed.
#pragma once

#include "platform/dos/entries.h"
#include "platform/program/dos_error.h"

#include <string>
#include <string_view>

namespace platform {

// directory + "/" + name, for host paths; a name alone for "" and ".".
std::string JoinHostPath(const std::string& hostDirectory, std::string_view name);
// The path without its trailing slashes; "/" stays the root.
std::string WithoutTrailingSlashes(std::string hostPath);

// Syncs a host directory, so that the names given in it are on the disk.
void SyncDirectory(const std::string& hostDirectory);

// Writes a small file under a temporary name, puts it on the disk and gives
// it its name over any older one, the directory synced after: DOS error 0,
// or the error (nothing is left behind then).
[[nodiscard]] int WriteFileDurably(const std::string& hostPath, std::string_view bytes);

// The whole of a small file at a host path (no DOS name lookup): false when
// it cannot be read.
bool ReadHostFile(const std::string& hostPath, std::string& bytes);
// True when an entry stands at the host path (a link is not followed).
bool HostEntryExists(const std::string& hostPath);
// The number of hard links of the entry at the host path; 0 when none.
int HostLinkCount(const std::string& hostPath);
// Who the entry at the host path is (a link is not followed); unknown when
// there is none.
EntryIdentity IdentifyHostEntry(const std::string& hostPath);
// The same, telling why it is unknown: DOS error 0, 2 when nothing is
// there (the directory being there), or the error met.
[[nodiscard]] int LookAtHostEntry(const std::string& hostPath, EntryIdentity& identity);

// A small file that only this user can have written, read whole: a regular
// file (reached without following a link at its name) of the running user's
// own, with one name, that neither group nor others may write. Absent: no
// entry there; OtherUser: a regular file that another user owns (why says
// whose); Untrusted: any other entry that is not such a file (why says what).
enum class OwnFile { Absent, Read, OtherUser, Untrusted };
OwnFile ReadOwnFile(const std::string& hostPath, std::string& bytes, std::string& why);
// True when both host paths name one existing directory.
bool SameHostDirectory(const std::string& a, const std::string& b);
// Gives the entry at the host path a hidden name beside it that no cleaner
// removes and nothing reads (".NAME.PID.RANDOM.set-aside"): false when it
// cannot be renamed.
bool SetAside(const std::string& hostPath, std::string& asPath);

// Removes a file and syncs its directory; true when it is gone.
bool RemoveDurably(const std::string& hostPath);

}  // namespace platform
