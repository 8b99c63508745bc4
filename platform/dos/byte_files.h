// Byte files: written as a stream under a hidden temporary name that takes
// its final name last, or read in blocks; and the clean-up of temporary
// files that a killed run left behind.
#pragma once

#include "platform/program/dos_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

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
    // Renames the closed temporary file to ".NAME.PID.RANDOM.OWNER.owed",
    // a name that no clean-up of stale temporaries removes: the file is
    // then owed to a record of its own, which the owner tag (see
    // IsOwnerTag) tells the runs that may clean it up once no record names
    // it (RemoveAbandonedOwedFiles). DOS error 0, or the error.
    [[nodiscard]] int SetAside(std::string_view owner);
    // The host path of the temporary file as it stands now.
    const std::string& TemporaryPath() const { return hostPath_; }
    // Gives the closed temporary file the name dosName unless an entry of
    // that name exists: DOS error 80 then, and the file keeps its temporary
    // name. Where the name is given by a hard link (a file system without
    // the rename that never replaces), linked runs between the link and the
    // removal of the temporary name.
    [[nodiscard]] int CommitAs(std::string_view dosName, const std::function<void()>& linked = {});
    // Whose the file is that replaces another: Keep gives it the replaced
    // one's owner and group (where this user may give them); Mine leaves it
    // this user's, as a program file is, so that nobody who planted a file
    // at the name owns what is installed there.
    enum class Owner { Keep, Mine };
    // Gives the closed temporary file the name dosName, replacing the file
    // of that name in one step.
    [[nodiscard]] int CommitReplacing(std::string_view dosName, Owner owner);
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

// Creates a new file for a file to be named hostFinalPath later, beside it:
// ".NAME.PID.RANDOM.tmp", hidden, never a name a tosser takes, made with
// O_EXCL and O_NOFOLLOW so that nothing planted at the name is followed or
// reused. DOS error 0 and the open descriptor, or the error.
[[nodiscard]] int CreateTemporaryFile(const std::string& hostFinalPath, unsigned hostMode, std::string& hostPath,
                                      int& fd);

// Removes the temporary files that CreateTemporaryFile made in a directory
// for final names matching a DOS wildcard pattern, when the process that
// made them is gone (killed before it could clean up). Nothing else.
void RemoveStaleTemporaryFiles(std::string_view dosDirectory, std::string_view finalNamePattern);

// An owner tag of an owed file: lower-case letters, digits and "-", 1 to 40
// of them.
bool IsOwnerTag(std::string_view text);

// The same for the owed files that SetAside named with that owner tag: the
// caller knows that no record of that owner names them any more.
void RemoveAbandonedOwedFiles(std::string_view dosDirectory, std::string_view finalNamePattern, std::string_view owner);

}  // namespace platform
