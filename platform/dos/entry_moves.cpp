#include "platform/dos/entry_moves.h"

#include "platform/dos/host_files.h"
#include "platform/dos/host_path.h"
#include "platform/program/exit_cleanup.h"
#include "platform/program/write_all.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// BASE.N.EXT for the N-th other name of NAME.EXT (N = 0: the name itself),
// BASE cut so that the name fits in a directory entry.
std::string NumberedName(const std::string& name, int number) {
    if (number == 0) return name;
    std::string::size_type dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) dot = name.size();
    std::string tail = "." + std::to_string(number) + name.substr(dot);
    std::size_t room = NAME_MAX > tail.size() ? NAME_MAX - tail.size() : 0;
    return name.substr(0, std::min(dot, room)) + tail;
}

// Gives a file its name in a directory without replacing an entry there:
// 0, EEXIST when the name is taken, or another errno.
int NameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace rename: a hard link never replaces.
    // A name there that is already this file is the link of a run stopped
    // before its first name went: only that name goes now.
    if (link(from.c_str(), to.c_str()) != 0) {
        int error = errno;
        struct stat source {
        }, there{};
        if (error != EEXIST || lstat(from.c_str(), &source) != 0 || lstat(to.c_str(), &there) != 0 ||
            source.st_dev != there.st_dev || source.st_ino != there.st_ino)
            return error;
    }
    unlink(from.c_str());
    return 0;
}

// The regular file a copy reads, open for as long as it lives.
struct SourceFile {
    int fd = -1;
    struct stat st {};
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile() {
        if (fd >= 0) close(fd);
    }
};

// Opens the regular file at path for a copy, a link at its name not
// followed: errno, or 0.
int OpenSource(const std::string& path, SourceFile& source) {
    return OpenRegularFileAt(AT_FDCWD, path, O_NOFOLLOW, source.fd, source.st);
}

// A copy of the source, in toDirectory, complete on the disk, under a
// temporary name beside the name it will take; its mode and stamp are the
// original's. errno, or 0.
int CopyToTemporary(const SourceFile& source, const std::string& toDirectory, const std::string& name,
                    std::string& temporary) {
    int target = -1;
    if (int err = CreateHiddenTemporary(JoinHost(toDirectory, name), source.st.st_mode & 0777, temporary, target);
        err != 0)
        return err;
    SetTemporaryFileToRemove(temporary.c_str());
    int failed = 0;
    static char block[65536];
    for (off_t at = 0;;) {
        ssize_t got = pread(source.fd, block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = errno;
        if (got <= 0) break;
        at += got;
        if ((failed = WriteAll(target, std::string_view(block, static_cast<std::size_t>(got)))) != 0) break;
    }
    struct timespec stamps[2] = {source.st.st_atim, source.st.st_mtim};
    if (failed == 0) futimens(target, stamps);
    if (failed == 0) failed = SyncFile(target);
    if (close(target) != 0 && failed == 0) failed = errno;
    if (failed != 0) {
        unlink(temporary.c_str());
        SetTemporaryFileToRemove(nullptr);
    }
    return failed;
}

// True when the regular file at path holds the source's bytes and stamp.
bool SameCopy(const SourceFile& source, const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != source.st.st_size ||
        st.st_mtim.tv_sec != source.st.st_mtim.tv_sec)
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool same = fd >= 0;
    char ba[4096], bb[4096];
    for (off_t at = 0; same;) {
        ssize_t ga = pread(source.fd, ba, sizeof ba, at), gb = pread(fd, bb, sizeof bb, at);
        if (ga != gb || ga < 0 || std::memcmp(ba, bb, static_cast<std::size_t>(ga)) != 0) same = false;
        if (ga <= 0) break;
        at += ga;
    }
    if (fd >= 0) close(fd);
    return same;
}

MoveResult Failed(int err, const std::string& hostPath) {
    MoveResult result;
    result.error = DosErrorFromErrno(err, DosRequest::Create, hostPath);
    if (result.error == DosOk) result.error = AccessDenied;
    return result;
}

MoveResult Done(const std::string& movedAs) {
    MoveResult result;
    result.outcome = MoveOutcome::Moved;
    result.movedAs = movedAs;
    return result;
}

// After a rename between two names of one file (a hard link already in
// the directory), the rename changes nothing: the original name goes.
void DropSecondName(const std::string& from, const struct stat& moved) {
    struct stat still {};
    if (lstat(from.c_str(), &still) == 0 && still.st_dev == moved.st_dev && still.st_ino == moved.st_ino)
        unlink(from.c_str());
}

// A copy that replaces: it changes places with the older file in one
// step, so that when the entry at from cannot be removed the older file
// comes back.
MoveResult CopyReplacing(const SourceFile& source, const std::string& from, const std::string& toDirectory,
                         const std::string& name) {
    std::string to = JoinHost(toDirectory, name);
    std::string temporary;
    if (int err = CopyToTemporary(source, toDirectory, name, temporary); err != 0) return Failed(err, to);
    bool exchanged = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
    if (!exchanged && rename(temporary.c_str(), to.c_str()) != 0) {
        int err = errno;
        unlink(temporary.c_str());
        SetTemporaryFileToRemove(nullptr);
        return Failed(err, to);
    }
    SyncDirectory(toDirectory);
    if (unlink(from.c_str()) != 0) {
        int err = errno;
        if (exchanged) {
            renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
            unlink(temporary.c_str());
        } else {
            unlink(to.c_str());
        }
        SetTemporaryFileToRemove(nullptr);
        return Failed(err, from);
    }
    // The older file, now under the temporary name.
    if (exchanged) unlink(temporary.c_str());
    SetTemporaryFileToRemove(nullptr);
    return Done(name);
}

// A copy that never replaces: it takes the first free name; when the
// entry at from cannot be removed the copy goes again.
MoveResult CopyNeverReplacing(const SourceFile& source, const std::string& from, const std::string& toDirectory,
                              const std::string& name, bool resuming) {
    if (resuming) {
        // A killed run may have made the copy already.
        for (int number = 0; number < 1000; ++number) {
            std::string candidate = JoinHost(toDirectory, NumberedName(name, number));
            if (!HostEntryExists(candidate)) break;
            if (SameCopy(source, candidate)) {
                if (unlink(from.c_str()) != 0) return Failed(errno, from);
                return Done(NumberedName(name, number));
            }
        }
    }
    std::string temporary;
    if (int err = CopyToTemporary(source, toDirectory, name, temporary); err != 0)
        return Failed(err, JoinHost(toDirectory, name));
    for (int number = 0; number < 1000; ++number) {
        std::string movedAs = NumberedName(name, number);
        std::string to = JoinHost(toDirectory, movedAs);
        int err = NameWithoutReplacing(temporary, to);
        if (err == EEXIST) continue;
        if (err != 0) {
            unlink(temporary.c_str());
            SetTemporaryFileToRemove(nullptr);
            return Failed(err, to);
        }
        SetTemporaryFileToRemove(nullptr);
        SyncDirectory(toDirectory);
        if (unlink(from.c_str()) != 0) {
            err = errno;
            unlink(to.c_str());
            return Failed(err, from);
        }
        return Done(movedAs);
    }
    unlink(temporary.c_str());
    SetTemporaryFileToRemove(nullptr);
    MoveResult result;
    result.error = FileExistsError;
    return result;
}

// The file that the link at from leads to, every link of the way under the
// link rule, opened for a copy; false when it leads to no regular file.
bool OpenLinkedFile(const std::string& from, SourceFile& source) {
    std::string end = FollowLinks(from);
    return !end.empty() && OpenSource(end, source) == 0;
}

// A hidden second name for the regular file at hostPath, beside it, made
// with link (which never replaces): "" when there is no such file or it
// cannot be linked.
std::string SecondNameOf(const std::string& hostPath) {
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string directory, name;
    SplitHostPath(hostPath, directory, name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string second = directory + HiddenName(name, "." + std::to_string(getpid()) + "." + RandomPart() + ".tmp");
        if (link(hostPath.c_str(), second.c_str()) == 0) return second;
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

void KeepNewer(MoveResult& move) {
    if (!move.olderKept.empty()) unlink(move.olderKept.c_str());
    move.olderKept.clear();
}

void BringBackOlder(MoveResult& move, const std::string& hostToDirectory) {
    if (!move.olderKept.empty() && renameat2(AT_FDCWD, move.olderKept.c_str(), AT_FDCWD,
                                             JoinHost(hostToDirectory, move.movedAs).c_str(), RENAME_NOREPLACE) == 0)
        move.olderKept.clear();
    KeepNewer(move);
}

MoveResult MoveEntry(const std::string& hostFromDirectory, std::string_view entryName,
                     const std::string& hostToDirectory, MoveMode mode, const EntryIdentity& expected, bool resuming) {
    std::string name(entryName);
    std::string from = JoinHost(hostFromDirectory, name);
    struct stat st {};
    if (lstat(from.c_str(), &st) != 0) {
        MoveResult result;
        if (errno == ENOENT) result.outcome = MoveOutcome::Gone;
        else result.error = DosErrorFromErrno(errno, DosRequest::Open, from);
        return result;
    }
    if (expected.known && !IdentityOf(st).SameAs(expected)) {
        MoveResult result;
        result.outcome = MoveOutcome::Changed;
        return result;
    }
    // A link moves as a copy of the file it leads to, which stays where it
    // is (it may be another entry's, or outside the directory); moved as it
    // is, a relative link would lead nowhere from its new directory.
    const bool link = S_ISLNK(st.st_mode);
    SourceFile source;
    if (link && !OpenLinkedFile(from, source)) {
        MoveResult result;
        result.outcome = MoveOutcome::LeadsNowhere;
        return result;
    }
    if (mode == MoveMode::ReplaceOlder) {
        std::string to = JoinHost(hostToDirectory, name);
        std::string older = SecondNameOf(to);
        int linkError = errno;
        // An older file that cannot be kept under a second name would be
        // lost if its newer one had to go back: nothing moves then.
        const struct stat& moving = link ? source.st : st;
        struct stat there {};
        if (older.empty() && lstat(to.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
            !(there.st_dev == moving.st_dev && there.st_ino == moving.st_ino))
            return Failed(linkError != 0 ? linkError : EPERM, to);
        MoveResult result;
        if (link) {
            result = CopyReplacing(source, from, hostToDirectory, name);
        } else if (rename(from.c_str(), to.c_str()) == 0) {
            DropSecondName(from, st);
            result = Done(name);
        } else if (errno != EXDEV) {
            result = Failed(errno, to);
        } else if (int err = OpenSource(from, source); err != 0) {
            result = Failed(err, from);
        } else {
            result = CopyReplacing(source, from, hostToDirectory, name);
        }
        result.olderKept = older;
        if (result.outcome != MoveOutcome::Moved) KeepNewer(result);
        return result;
    }
    if (link) return CopyNeverReplacing(source, from, hostToDirectory, name, resuming);
    for (int number = 0; number < 1000; ++number) {
        std::string movedAs = NumberedName(name, number);
        std::string to = JoinHost(hostToDirectory, movedAs);
        int err = NameWithoutReplacing(from, to);
        if (err == 0) return Done(movedAs);
        if (err == EEXIST) continue;
        if (err != EXDEV) return Failed(err, to);
        if (err = OpenSource(from, source); err != 0) return Failed(err, from);
        return CopyNeverReplacing(source, from, hostToDirectory, name, resuming);
    }
    MoveResult result;
    result.error = FileExistsError;
    return result;
}

namespace {

TakenEntry Taken(TakeOutcome outcome, int err = 0, const std::string& hostPath = {}) {
    TakenEntry taken;
    taken.outcome = outcome;
    if (err != 0) {
        taken.error = DosErrorFromErrno(err, DosRequest::Open, hostPath);
        if (taken.error == DosOk) taken.error = AccessDenied;
    }
    return taken;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// How many names the file has in the directory now; all of them when the
// directory cannot be read.
nlink_t NamesInDirectory(const std::string& directory, const struct stat& file) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return file.st_nlink;
    nlink_t names = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, file)) ++names;
    }
    closedir(dir);
    return names;
}

// Whether the file at path (named when its status was read) has another
// hard link, and one outside its directory: a second name beside it keeps
// nothing (anyone who may link the file can plant one, even of the form
// that the clean-up of stale temporaries removes). The links are counted
// before and after the directory is read, and must not have changed.
TakeOutcome JudgeOtherLinks(const std::string& directory, const std::string& path, const struct stat& named) {
    if (named.st_nlink < 2) return TakeOutcome::NoOtherLink;
    nlink_t here = NamesInDirectory(directory, named);
    struct stat again {};
    if (lstat(path.c_str(), &again) != 0 || !SameFile(again, named) || again.st_nlink != named.st_nlink ||
        named.st_nlink <= here)
        return TakeOutcome::NoOtherLinkOutside;
    return TakeOutcome::Taken;
}

// Whether the entry at path, already found to be the one expected, is a
// regular file with another hard link outside the directory, on the file
// opened: Taken when it is.
TakeOutcome JudgeLinks(const std::string& directory, const std::string& path, const struct stat& named) {
    if (S_ISLNK(named.st_mode)) return TakeOutcome::IsLink;
    SourceFile opened;
    if (int err = OpenSource(path, opened); err != 0)
        return err == ENOENT ? TakeOutcome::Gone : err == ELOOP ? TakeOutcome::IsLink : TakeOutcome::Failed;
    if (!SameFile(opened.st, named)) return TakeOutcome::Changed;
    return JudgeOtherLinks(directory, path, opened.st);
}

}  // namespace

namespace {

// The entry at from judged as TakeEntryAway judges it, its status in named:
// Taken when it may be taken.
TakenEntry JudgeEntry(const std::string& directory, const std::string& from, const EntryIdentity& expected,
                      bool otherLinkNeeded, struct stat& named) {
    if (lstat(from.c_str(), &named) != 0)
        return errno == ENOENT ? Taken(TakeOutcome::Gone) : Taken(TakeOutcome::Failed, errno, from);
    if (expected.known && !IdentityOf(named).SameAs(expected)) return Taken(TakeOutcome::Changed);
    if (!otherLinkNeeded) return Taken(TakeOutcome::Taken);
    TakeOutcome judged = JudgeLinks(directory, from, named);
    return Taken(judged, judged == TakeOutcome::Failed ? EACCES : 0, from);
}

}  // namespace

TakeOutcome JudgeEntryToTake(const std::string& hostDirectory, std::string_view entryName,
                             const EntryIdentity& expected, bool otherLinkNeeded) {
    struct stat named {};
    return JudgeEntry(hostDirectory, JoinHost(hostDirectory, std::string(entryName)), expected, otherLinkNeeded, named)
        .outcome;
}

TakenEntry TakeEntryAway(const std::string& hostDirectory, std::string_view entryName, const EntryIdentity& expected,
                         bool otherLinkNeeded) {
    std::string name(entryName);
    std::string from = JoinHost(hostDirectory, name);
    struct stat named {};
    TakenEntry taken = JudgeEntry(hostDirectory, from, expected, otherLinkNeeded, named);
    if (taken.outcome != TakeOutcome::Taken) return taken;
    for (int attempt = 0;; ++attempt) {
        taken.hiddenPath =
            JoinHost(hostDirectory, HiddenName(name, "." + std::to_string(getpid()) + "." + RandomPart() + ".tmp"));
        int err = NameWithoutReplacing(from, taken.hiddenPath);
        if (err == 0) break;
        if (err == ENOENT) return Taken(TakeOutcome::Gone);
        if (err != EEXIST || attempt == 100) return Taken(TakeOutcome::Failed, err, from);
    }
    // What the name held when it was taken away: only the entry judged
    // goes; another one (or one that lost its other names) takes its name
    // again.
    struct stat now {};
    if (lstat(taken.hiddenPath.c_str(), &now) != 0) return Taken(TakeOutcome::Gone);
    TakeOutcome judged = !SameFile(now, named) ? TakeOutcome::Changed
                         : otherLinkNeeded     ? JudgeOtherLinks(hostDirectory, taken.hiddenPath, now)
                                               : TakeOutcome::Taken;
    if (judged != TakeOutcome::Taken) {
        PutEntryBack(taken, hostDirectory, name);
        return Taken(judged);
    }
    return taken;
}

bool DropTakenEntry(const TakenEntry& taken) { return unlink(taken.hiddenPath.c_str()) == 0 || errno == ENOENT; }

void PutEntryBack(const TakenEntry& taken, const std::string& hostDirectory, std::string_view entryName) {
    NameWithoutReplacing(taken.hiddenPath, JoinHost(hostDirectory, std::string(entryName)));
}

}  // namespace platform
