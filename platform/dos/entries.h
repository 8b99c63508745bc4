// Directory entries by DOS name: made, erased, re-dated, told apart, and
// judged before a run moves or rewrites them.
#pragma once

#include "platform/dos/dos_names.h"
#include "platform/program/dos_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// DOS error 0 when the directory was made; 5 when an entry of that name is
// there, 3 when the path above it is missing.
[[nodiscard]] int MakeDirectory(std::string_view dosName);
void EraseFile(std::string_view dosName, std::string_view routine);

// True when an entry of that name is there, whatever it is (a link too,
// dangling or not).
bool EntryExists(std::string_view dosName);

// What an entry is when it is none of the files and directories that the
// programs read: "a FIFO", "a device", "a socket"; nullptr for a regular
// file, a directory or a name that does not exist. A link is judged by what
// it leads to.
const char* SpecialFileKind(std::string_view dosName);

// True when the name is an existing directory.
bool IsDirectory(std::string_view dosName);

// Who an entry is: its device and inode, as lstat gives them.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;
    // Its size and modification time: a file made anew under a name may get
    // the inode number of the one removed, but not its size and time too
    // unless it is that file again. Its status change time is no part of
    // it: a name added or taken away (a tic processor's hard link), or a
    // change of mode or owner, leaves the file that was read.
    bool detailed = false;  // size and time known (not in an older record)
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // since 1970
    std::int64_t modifiedNanoseconds = 0;

    // The same entry, its contents unchanged since it was identified.
    bool SameAs(const EntryIdentity& other) const {
        if (device != other.device || inode != other.inode) return false;
        return !detailed || !other.detailed ||
               (size == other.size && modifiedSeconds == other.modifiedSeconds &&
                modifiedNanoseconds == other.modifiedNanoseconds);
    }
};

// The files a run reads for itself (its configuration, its lists, its
// serials), noted by DOS name once they are opened, so that no ticket ever
// takes one of them for its received file.
void NoteOwnFile(std::string_view dosName);
bool IsOwnFile(const EntryIdentity& identity);

// The identity of the entry of that exact name in a DOS directory (a link
// is not followed); unknown when there is none.
EntryIdentity IdentifyEntry(std::string_view dosDirectory, std::string_view entryName);
EntryIdentity IdentifyEntry(const HeldDirectory& directory, std::string_view entryName);

// Re-dates the entry of that exact name in a held directory, the entry
// the caller found (found: its lstat identity), from the packed DOS date
// and time (local time, two-second steps). It is opened for writing, so a
// file that may not be written fails with error 5, as on DOS; a read-only
// one too, whoever asks. A symbolic link is never followed for this:
// nothing changes then, and leftAsLink says so (with DOS error 0). The
// file is re-dated only when the entry opened is that one; changed says
// when it is not (then nothing changes, DOS error 0). after is who it is
// once re-dated (its new status change time).
[[nodiscard]] int SetEntryDateTime(const HeldDirectory& directory, std::string_view entryName,
                                   const EntryIdentity& found, std::uint16_t packedDate, std::uint16_t packedTime,
                                   bool& leftAsLink, bool& changed, EntryIdentity& after);

// Reads the entry of that exact name in a held directory, the one a
// lookup found (found: its lstat identity), block by block into take: a
// link only when it passes the link rule, never a FIFO or a device. DOS
// error 0; changed when the entry is no longer that regular file (or a
// link to one), and nothing is read.
[[nodiscard]] int ReadFoundFile(const HeldDirectory& directory, std::string_view entryName, const EntryIdentity& found,
                                bool& changed, const std::function<void(const unsigned char*, std::size_t)>& take);

// The same entry opened for a reader that pulls its bytes and moves
// about in them (an archive library): never by its name again once open.
enum class SeekOrigin { Start, Current, End };
class FoundFile {
public:
    FoundFile() = default;
    FoundFile(const FoundFile&) = delete;
    FoundFile& operator=(const FoundFile&) = delete;
    ~FoundFile();

    // As ReadFoundFile opens it: DOS error 0, and changed (nothing open)
    // when the entry is no longer that file.
    [[nodiscard]] int Open(const HeldDirectory& directory, std::string_view entryName, const EntryIdentity& found,
                           bool& changed);
    // Up to size bytes: got, 0 at the end; DOS error 0 or the read's.
    [[nodiscard]] int Read(void* data, std::size_t size, std::size_t& got);
    // Moves to offset from the origin: the new position, DOS error 0 or
    // the one that keeps it where it was.
    [[nodiscard]] int Seek(std::int64_t offset, SeekOrigin origin, std::int64_t& position);
    void Close();

private:
    int fd_ = -1;
};

// True when the directory's name still leads (as it did when it was
// held) to the held directory itself.
bool StillNamesHeldDirectory(const HeldDirectory& directory);

// True when this user may take the entry of that name out of a host
// directory: the directory may be written, and when it is sticky the entry
// or the directory is this user's (or the user is root).
bool MayRemoveEntry(const std::string& hostDirectory, std::string_view entryName);

// The host directory of a DOS directory name, for the moves ("" is the
// current one).
std::string HostDirectoryOf(std::string_view dosDirectory);

// Checks the directory that --done moves into before anything is done: a
// link is followed only when every link of the way passes the link rule
// (made by this user, or by the owner of the directory it stands in); it
// must be a directory that takes new entries, and not the ticket directory
// itself (when one is given). DOS error 0 and its host path, else 3 (no
// directory) or 5, with problem saying why.
[[nodiscard]] int CheckMoveDirectory(std::string_view dosName, std::string_view dosTicketDirectory,
                                     std::string& hostPath, std::string& problem);

// True when the entry of that exact name in a DOS directory is no link, or
// a link whose every hop passes the link rule.
bool IsTrustedEntry(std::string_view dosDirectory, std::string_view entryName);
bool IsTrustedEntry(const HeldDirectory& directory, std::string_view entryName);

// How many links lead from the entry of that name in a host directory to a
// name that is no link (0 for an entry that is none), following only what
// the link rule lets be followed.
int LinkHops(const std::string& hostDirectory, std::string_view entryName);

// True when the file (followed through links under the link rule) has other
// hard links and stands in a directory that a user other than this one
// (and root) may write: rewriting it in place would write wherever another
// user pointed one of its names.
bool HasOtherNamesWhereOthersMayWrite(std::string_view dosName);

}  // namespace platform
