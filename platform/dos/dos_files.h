// DOS file services on POSIX: directory search with attribute masks, text
// files read by lines, byte files, file stamps, directories and deletion.
// Names are DOS names (see dos_names.h). Requests that a caller expects to
// fail return their DOS error number (0 on success); the others throw
// DosError.
#pragma once

#include "platform/dos/dos_clock.h"
#include "platform/program/dos_error.h"
#include "platform/text/text.h"

#include <cstddef>
#include <cstdint>

struct stat;
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum DosAttribute : std::uint8_t {
    AttrReadOnly = 1,
    AttrHidden = 2,
    AttrSystem = 4,
    AttrVolumeId = 8,
    AttrDirectory = 16,
    AttrArchive = 32,
    AttrAnyFile = 63,
};

// The DOS attribute byte of a host entry: a directory is 16; a regular file
// 32, plus 1 when we may not write it or it has no write permission bit at
// all, and 2 when its name begins with ".";
// anything else 4. An extended attribute user.DOSATTRIB ("0x" and hex digits,
// as Samba and Wine write it) gives the byte instead.
std::uint8_t DosAttributesOf(const std::string& hostPath);

struct SearchRec {
    std::string name;  // the host's spelling of the name
    std::uint64_t size = 0;
    std::uint8_t attr = 0;
};

// One directory search (find first, find next). Hits come in arrival order:
// by modification time, then by name. Each search keeps its own state, so
// two may run at once.
class DirectorySearch {
public:
    // DOS error 0 and the first hit in rec, or 2, 3 or 18 when nothing is
    // found. The mask admits hidden (2), system (4) and directory (16)
    // entries; ordinary, read-only and archive files are always admitted.
    [[nodiscard]] int FindFirst(std::string_view dosPattern, std::uint8_t mask, SearchRec& rec);
    // 0 and the next hit, or 18 when there is none.
    [[nodiscard]] int FindNext(SearchRec& rec);

private:
    std::vector<SearchRec> hits_;
    std::size_t next_ = 0;
};

// A text file read line by line. A line ends at CR (an LF right after it is
// skipped) or at a lone LF; Ctrl-Z or the physical end ends the file; a line
// longer than the receiving text keeps its first characters; past the end
// every line reads as empty.
class TextReader {
public:
    TextReader() = default;
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    // DOS error number, 0 when open. Only a regular file opens: a FIFO, a
    // device or a socket is "file not found", and none of them can block.
    [[nodiscard]] int Open(std::string_view dosName);
    // The same for the entry of that exact name in a DOS directory, as a
    // directory search found it: the name is not read as a DOS name.
    [[nodiscard]] int OpenEntry(std::string_view dosDirectory, std::string_view entryName);
    void Close();
    bool Eof();
    // The routine named when a read fails ("ReadLine" until one is set).
    void SetRoutine(std::string_view routine) { routine_ = std::string(routine); }

    template <std::size_t N>
    void ReadLine(Text<N>& line) {
        line.clear();
        ReadLineBytes([&line](unsigned char c) { line.append(c); });
    }
    void ReadLine(std::string& line);

private:
    template <typename Sink>
    void ReadLineBytes(Sink sink) {
        for (;;) {
            int c = PeekByte();
            if (c < 0 || c == 0x1A) return;
            ++pos_;
            if (c == '\r') {
                if (PeekByte() == '\n') ++pos_;
                return;
            }
            if (c == '\n') return;
            sink(static_cast<unsigned char>(c));
        }
    }
    int PeekByte();  // next byte, or -1 at the physical end
    int OpenHost(const std::string& hostPath, int extraFlags);

    int fd_ = -1;
    std::string name_;
    std::string routine_ = "ReadLine";
    unsigned char buffer_[4096];
    std::size_t pos_ = 0;
    std::size_t length_ = 0;
    bool atEnd_ = false;
};

// A file written as a plain byte stream.
class ByteWriter {
public:
    ByteWriter() = default;
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;
    // A temporary file that was not committed is removed.
    ~ByteWriter();

    // Creates a hidden temporary file beside dosFinalName (see
    // CreateTemporaryFile); the file takes its final name only through
    // CommitAs or CommitReplacing.
    void CreateTemporary(std::string_view dosFinalName, std::string_view routine);
    // The same, giving the DOS error instead of ending the program; the
    // host mode, less the umask, is the new file's.
    [[nodiscard]] int OpenTemporary(std::string_view dosFinalName, std::string_view routine, unsigned hostMode = 0644);
    // A file in memory only (no name in any file system), for a packet
    // that is built to be shown and never kept; read back by ReadBack.
    void CreateInMemory(std::string_view shownName, std::string_view routine);
    // The bytes written to a closed file made by CreateInMemory.
    std::vector<unsigned char> ReadBack();
    // The routine named when a write fails from now on (the one given at
    // creation until then).
    void SetRoutine(std::string_view routine) { routine_ = std::string(routine); }
    void Write(const void* data, std::size_t size);
    void WriteByte(std::uint8_t b) { Write(&b, 1); }
    bool IsOpen() const { return fd_ >= 0; }
    // Writes what is buffered and puts it on the disk. The file stays open,
    // and locked, until it has its name (or is discarded), so that a run in
    // another PID namespace never takes a finished file for an abandoned one.
    void Close();
    // Renames the closed temporary file to ".NAME.PID.RANDOM.owed", a name
    // that no clean-up of stale temporaries removes: the file is then
    // known to a record of its own (see OwedName). DOS error 0, or the error.
    [[nodiscard]] int SetAside();
    // The host path of the temporary file as it stands now.
    const std::string& TemporaryPath() const { return hostPath_; }
    // Gives the closed temporary file the name dosName unless an entry of
    // that name exists: DOS error 80 then, and the file keeps its temporary
    // name.
    [[nodiscard]] int CommitAs(std::string_view dosName);
    // Gives the closed temporary file the name dosName, replacing the file
    // of that name in one step. With keepOwner the new file takes the
    // replaced one's owner and group (where this user may give them); a
    // program file does not, so that nobody who planted a file at the name
    // owns what is installed there.
    [[nodiscard]] int CommitReplacing(std::string_view dosName, bool keepOwner = true);
    // Writes and tells how many bytes the file took (fewer on a full disk).
    std::size_t WriteSome(const void* data, std::size_t size);
    // Closes and removes an uncommitted temporary file.
    void Discard();

private:
    void FlushBuffer();

    void CloseDescriptor();

    int fd_ = -1;
    bool closed_ = false;  // written and on the disk; fd_ kept for its lock
    std::string hostPath_;
    std::string routine_;
    bool temporary_ = false;
    std::vector<unsigned char> buffer_;
};

// A file read in blocks.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;
    ~ByteReader() { Close(); }

    [[nodiscard]] int Open(std::string_view dosName);  // DOS error number, 0 when open
    // Up to size bytes; 0 at the end.
    std::size_t Read(void* data, std::size_t size);
    void Close();
    // The host's identity of the open file, to tell whether two names are
    // one file.
    bool SameFileAs(std::string_view dosName) const;
    unsigned HostMode() const;

private:
    int fd_ = -1;
    std::string name_;
};

// A text file written line by line, each line ended by CR LF. The file
// changes only at Close, in one step: a new file beside it, with the old
// file's owner, group and mode, takes its place. A link is followed and
// stays; a file of several hard links, or one whose directory takes no new
// file, is rewritten in place instead, so that every name keeps it.
class TextWriter {
public:
    TextWriter() = default;
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter();

    void Create(std::string_view dosName, std::string_view routine);
    void WriteLine(std::string_view line);
    // Writes it all to disk and puts it in place of the old file.
    void Close();

private:
    void RewriteInPlace(const std::string& hostPath, const struct stat& old);
    void Discard();
    [[noreturn]] void ThrowWithErrno(int err, const std::string& hostPath, DosRequest request);

    std::string name_;
    std::string routine_;
    std::string text_;
    std::string temporaryPath_;
};

// Creates a new file for a file to be named hostFinalPath later, beside it:
// ".NAME.PID.RANDOM.tmp", hidden, never a name a tosser takes, made with
// O_EXCL and O_NOFOLLOW so that nothing planted at the name is followed or
// reused. DOS error 0 and the open descriptor, or the error.
[[nodiscard]] int CreateTemporaryFile(const std::string& hostFinalPath, unsigned hostMode, std::string& hostPath, int& fd);

// Removes the temporary files that CreateTemporaryFile made in a directory
// for final names matching a DOS wildcard pattern, when the process that
// made them is gone (killed before it could clean up). Nothing else.
void RemoveStaleTemporaryFiles(std::string_view dosDirectory, std::string_view finalNamePattern);

// DOS error 0 when the directory was made; 5 when an entry of that name is
// there, 3 when the path above it is missing.
[[nodiscard]] int MakeDirectory(std::string_view dosName);
void EraseFile(std::string_view dosName, std::string_view routine);

// Opens the file for reading and writing (so a file that may not be written
// fails with error 5, as on DOS), sets its stamp from the packed DOS date
// and time (local time, two-second steps) and closes it. A symbolic link is
// never followed for this: false then, and nothing changes.
[[nodiscard]] bool SetFileDateTime(std::string_view dosName, std::uint16_t packedDate, std::uint16_t packedTime,
                     std::string_view routine);

// True when an entry of that name is there, whatever it is (a link too,
// dangling or not).
bool EntryExists(std::string_view dosName);

// A lock of our own: a hidden file in a directory, never the directory
// itself (any user who may read a directory or a file may hold an flock on
// it). The file is opened without following a link, made with mode 0600, or
// 0660 when the directory is group-writable so that the node's group shares
// it; a user who may only read the directory cannot open it. The wait is
// bounded: about a minute.
class LockFile {
public:
    LockFile() = default;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile() { Unlock(); }
    // DOS error 0 once the lock is held; 5 when the file cannot be made or
    // opened, or another process held it for the whole wait; problem then
    // says which, for the screen.
    // With sharedLike, the mode and group follow that file's (0660 and its
    // group when its group may write it) instead of the directory's.
    [[nodiscard]] int Lock(const std::string& hostDirectory, const std::string& name, std::string& problem,
                           const std::string& sharedLike = {});
    void Unlock();
    const std::string& HostPath() const { return hostPath_; }
    // The file system's own clock (seconds since 1970), read by stamping the
    // held lock file: the clock that stamps the entries beside it, whatever
    // the process's clock says. 0 when it cannot be read.
    std::int64_t StampNow();

private:
    int fd_ = -1;
    std::string hostPath_;
};

// The ticket directory's lock, held by a run that moves entries out of it:
// the hidden file ".quillox.lock" in that directory.
class DirectoryLock {
public:
    // DOS error 0 when held, else 5 with problem set (see LockFile).
    [[nodiscard]] int Lock(std::string_view dosDirectory, std::string& problem);
    bool Held() const { return held_; }
    std::int64_t StampNow() { return file_.StampNow(); }

private:
    LockFile file_;
    bool held_ = false;
};

// A small number kept by the runs of a program in one file: created once
// (O_EXCL, O_NOFOLLOW), then read and rewritten in place while the lock
// file ".NAME.lock" beside it is held (see LockFile), never replaced by a
// rename. The number is written as eight hexadecimal digits and CR LF.
class SequenceFile {
public:
    SequenceFile() = default;
    SequenceFile(const SequenceFile&) = delete;
    SequenceFile& operator=(const SequenceFile&) = delete;
    ~SequenceFile();

    // Takes the lock, then opens the file, making it when it is missing: DOS
    // error 0, or the error (5 when the lock cannot be had).
    [[nodiscard]] int OpenLocked(std::string_view dosName);
    // The number stored. False when there is none: a new, empty file, or
    // (damaged then true) one that holds something else.
    bool Read(std::uint32_t& value, bool& damaged);
    // Stores the number and puts it on the disk: DOS error 0, or the error.
    [[nodiscard]] int Write(std::uint32_t value);
    // Gives the lock back.
    void Close();
    // Why the lock could not be had, after OpenLocked gave 5 for it.
    const std::string& LockProblem() const { return problem_; }

private:
    int fd_ = -1;
    std::string hostPath_;
    std::string problem_;
    LockFile lock_;
};

// True when the name is an existing directory.
bool IsDirectory(std::string_view dosName);

// Who an entry is: its device and inode, as lstat gives them.
struct EntryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known = false;
    // Its status change time in nanoseconds: a file made anew under a name
    // may get the inode number of the one removed, never this time too.
    std::int64_t changed = 0;
    std::int64_t modified = 0;  // its modification time, seconds since 1970
};

// The files a run reads for itself (its configuration, its lists, its
// serials), noted by DOS name once they are opened, so that no ticket ever
// takes one of them for its received file.
void NoteOwnFile(std::string_view dosName);
bool IsOwnFile(const EntryIdentity& identity);

// The identity of the entry of that exact name in a DOS directory (a link
// is not followed); unknown when there is none.
EntryIdentity IdentifyEntry(std::string_view dosDirectory, std::string_view entryName);

// How a move treats a name that is taken where the entry goes.
enum class MoveMode {
    // The entry takes the name, in one step, over the older entry there
    // (other hard links of the older file keep its content): a file area
    // keeps the newest version of a file.
    ReplaceOlder,
    // Nothing is replaced: a taken name becomes BASE.1.EXT, BASE.2.EXT and
    // so on, so that a ticket keeps its extension.
    NeverReplace,
};

enum class MoveOutcome {
    Moved,
    Gone,     // no entry of that name to move (moved already, or taken away)
    Changed,  // another entry stands at the name than the one expected
    Failed,   // error says why; the entry stays where it was
};

struct MoveResult {
    MoveOutcome outcome = MoveOutcome::Failed;
    int error = DosOk;
    std::string movedAs;  // the name it has in the directory it went to
    // ReplaceOlder: a hidden second name of the older file it replaced,
    // until KeepNewer or BringBackOlder says which one stays.
    std::string olderKept;
};

// After a ReplaceOlder move: the moved file stays, the older one goes.
void KeepNewer(MoveResult& move);
// After a ReplaceOlder move whose file went back where it came from: the
// older file takes its name again.
void BringBackOlder(MoveResult& move, const std::string& hostToDirectory);

// Moves the entry of that exact name in one host directory into another.
// When expected is known, only that very entry moves. On one file system a
// rename; across file systems a copy, put on the disk, takes its name, and
// then the original goes; when the original cannot be removed the copy goes
// again. With resuming (a move that a killed run began), a ticket whose copy
// already stands in the directory, the same bytes, is not copied twice.
MoveResult MoveEntry(const std::string& hostFromDirectory, std::string_view entryName,
                     const std::string& hostToDirectory, MoveMode mode, const EntryIdentity& expected,
                     bool resuming = false);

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

// True when the file (followed through links under the link rule) has other
// hard links and stands in a directory that a user other than this one
// (and root) may write: rewriting it in place would write wherever another
// user pointed one of its names.
bool HasOtherNamesWhereOthersMayWrite(std::string_view dosName);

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

// A small file that only this user can have written, read whole: a regular
// file (reached without following a link at its name) of the running user's
// own, with one name, that neither group nor others may write. Absent: no
// entry there; Untrusted: an entry that is not such a file (why says what).
enum class OwnFile { Absent, Read, Untrusted };
// True when both host paths name one existing directory.
bool SameHostDirectory(const std::string& a, const std::string& b);
OwnFile ReadOwnFile(const std::string& hostPath, std::string& bytes, std::string& why);
// Gives the entry at the host path a hidden name beside it that no cleaner
// removes and nothing reads (".NAME.PID.RANDOM.set-aside"): false when it
// cannot be renamed.
bool SetAside(const std::string& hostPath, std::string& asPath);

// Removes a file and syncs its directory; true when it is gone.
bool RemoveDurably(const std::string& hostPath);

// What an entry is when it is none of the files and directories that the
// programs read: "a FIFO", "a device", "a socket"; nullptr for a regular
// file, a directory or a name that does not exist. A link is judged by what
// it leads to.
const char* SpecialFileKind(std::string_view dosName);

}  // namespace platform
