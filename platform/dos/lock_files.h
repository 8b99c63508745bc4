// Locks of our own (hidden files beside what they guard), the ticket
// directory's lock, and the small sequence file kept under one.
#pragma once

#include "platform/program/dos_error.h"
#include "platform/text/number_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// A lock of our own: a hidden file in a directory, never the directory
// itself (any user who may read a directory or a file may hold an flock on
// it). The file is opened without following a link, made with mode 0600, or
// 0660 when the directory is group-writable so that the node's group shares
// it; a user who may only read the directory cannot open it. An existing
// lock is judged before it is opened: one with other names (hard links),
// one that users outside its group may write, or one whose owner is outside
// the node's sharing (not the running user, root, the directory's owner, or
// for a file its group may write, a member of that group) is refused at
// once. The wait is bounded: about a minute.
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
    // group when its group may write it) instead of the directory's. A
    // lock file that is heldAlready's (one lock guarding two files) is held
    // through it, and not waited on again.
    [[nodiscard]] int Lock(const std::string& hostDirectory, const std::string& name, std::string& problem,
                           const std::string& sharedLike = {}, const LockFile* heldAlready = nullptr);
    void Unlock();
    const std::string& HostPath() const { return hostPath_; }
    // The file system's own clock (seconds since 1970), read by stamping the
    // held lock file: the clock that stamps the entries beside it, whatever
    // the process's clock says. 0 when it cannot be read.
    std::int64_t StampNow();

private:
    bool IsFileOf(const LockFile& other) const;

    int fd_ = -1;
    std::string hostPath_;
};

// True when the regular file at a host path would be refused as a lock
// (isLock) or a sequence file, found without opening it (for a dry run).
bool IsRefusedStateFile(const std::string& hostPath, bool isLock);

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

// The name of the lock beside a sequence file: ".NAME.lock", and for a
// hidden ".NAME" ".NAME.lock" too.
std::string SequenceLockName(std::string_view fileName);

// A small number kept by the runs of a program in one file: created once
// (O_EXCL, O_NOFOLLOW), then read and rewritten in place while its lock
// file beside it is held (see LockFile), never replaced by a rename. The
// number is written as eight hexadecimal digits and CR LF.
class SequenceFile {
public:
    SequenceFile() = default;
    SequenceFile(const SequenceFile&) = delete;
    SequenceFile& operator=(const SequenceFile&) = delete;
    ~SequenceFile();

    // Takes the lock, then opens the file, making it when it is missing: DOS
    // error 0, or the error (5 when the lock cannot be had, or the file is
    // refused as a lock is: other names, or an owner outside the sharing).
    [[nodiscard]] int OpenLocked(std::string_view dosName);
    // The same for the file name that the users of a directory share: the
    // file is made, judged and widened for the directory's group as its
    // lock is (see LockFile), whoever made the directory. A sequence file
    // held whose lock is this one's lends it (see LockFile::Lock).
    [[nodiscard]] int OpenShared(std::string_view dosDirectory, std::string_view name,
                                 const SequenceFile* held = nullptr);
    // The number stored. False when there is none: a new, empty file, or
    // (damaged then true) one that holds something else.
    bool Read(std::uint32_t& value, bool& damaged);
    // Stores the number and puts it on the disk: DOS error 0, or the error.
    [[nodiscard]] int Write(std::uint32_t value);
    // Gives the lock back.
    void Close();
    // Why the lock could not be had, or the file was refused, after
    // OpenLocked gave 5 for it.
    const std::string& LockProblem() const { return problem_; }

private:
    int OpenFile(bool likeItsLock, mode_t mode, gid_t group);

    int fd_ = -1;
    std::string hostPath_;
    std::string problem_;
    LockFile lock_;
};

// What SequenceFile::OpenShared would meet, found without making, opening
// or locking anything.
enum class StateFileVerdict {
    Usable,
    Unwritable,  // this user may not make or write the file or its lock
    Refused,     // one of them is there and is not to be taken
};
// The verdict, with problem saying which file and why when it is not
// Usable (a refusal in the words OpenShared would use).
StateFileVerdict JudgeSharedSequenceFile(std::string_view dosDirectory, std::string_view name, std::string& problem);

// The serial in the shared sequence file as it stands, read without its
// lock (for a dry run): None when there is none or it is no regular file.
StoredSerial PeekSharedSequenceFile(std::string_view dosDirectory, std::string_view name, std::uint32_t& value);

// Whether the sequence file dosName is the shared one of that directory.
bool IsSharedSequenceFile(std::string_view dosName, std::string_view dosDirectory, std::string_view name);

}  // namespace platform
