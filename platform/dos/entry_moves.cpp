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
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// A copy of the regular file at from, in toDirectory, complete on the disk,
// under a temporary name beside the name it will take; its mode and stamp
// are the original's. errno, or 0.
int CopyToTemporary(const std::string& from, const std::string& toDirectory, const std::string& name,
                    std::string& temporary) {
    int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) return errno;
    struct stat st {};
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(source);
        return EPERM;
    }
    int target = -1;
    if (int err = CreateHiddenTemporary(JoinHost(toDirectory, name), st.st_mode & 0777, temporary, target); err != 0) {
        close(source);
        return err;
    }
    SetTemporaryFileToRemove(temporary.c_str());
    int failed = 0;
    static char block[65536];
    for (;;) {
        ssize_t got = read(source, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed = errno;
        if (got <= 0) break;
        if ((failed = WriteAll(target, std::string_view(block, static_cast<std::size_t>(got)))) != 0) break;
    }
    struct timespec stamps[2] = {st.st_atim, st.st_mtim};
    if (failed == 0) futimens(target, stamps);
    if (failed == 0) failed = SyncFile(target);
    if (close(target) != 0 && failed == 0) failed = errno;
    close(source);
    if (failed != 0) {
        unlink(temporary.c_str());
        SetTemporaryFileToRemove(nullptr);
    }
    return failed;
}

// True when two regular files hold the same bytes and stamp.
bool SameCopy(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (lstat(a.c_str(), &sa) != 0 || lstat(b.c_str(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) ||
        sa.st_size != sb.st_size || sa.st_mtim.tv_sec != sb.st_mtim.tv_sec)
        return false;
    int fa = open(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int fb = open(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    char ba[4096], bb[4096];
    while (same) {
        ssize_t ga = read(fa, ba, sizeof ba), gb = read(fb, bb, sizeof bb);
        if (ga != gb || ga < 0 || std::memcmp(ba, bb, static_cast<std::size_t>(ga)) != 0) same = false;
        if (ga <= 0) break;
    }
    if (fa >= 0) close(fa);
    if (fb >= 0) close(fb);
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

// Across file systems, replacing: the copy changes places with the older
// file in one step, so that when the original cannot be removed the older
// file comes back.
MoveResult CopyReplacing(const std::string& from, const std::string& toDirectory, const std::string& name) {
    std::string to = JoinHost(toDirectory, name);
    std::string temporary;
    if (int err = CopyToTemporary(from, toDirectory, name, temporary); err != 0) return Failed(err, to);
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

// Across file systems, never replacing: the copy takes the first free name;
// when the original cannot be removed the copy goes again.
MoveResult CopyNeverReplacing(const std::string& from, const std::string& toDirectory, const std::string& name,
                              bool resuming) {
    if (resuming) {
        // A killed run may have made the copy already.
        for (int number = 0; number < 1000; ++number) {
            std::string candidate = JoinHost(toDirectory, NumberedName(name, number));
            if (!HostEntryExists(candidate)) break;
            if (SameCopy(from, candidate)) {
                if (unlink(from.c_str()) != 0) return Failed(errno, from);
                return Done(NumberedName(name, number));
            }
        }
    }
    std::string temporary;
    if (int err = CopyToTemporary(from, toDirectory, name, temporary); err != 0)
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
    if (mode == MoveMode::ReplaceOlder) {
        std::string to = JoinHost(hostToDirectory, name);
        std::string older = SecondNameOf(to);
        int linkError = errno;
        // An older file that cannot be kept under a second name would be
        // lost if its newer one had to go back: nothing moves then.
        struct stat there {};
        if (older.empty() && lstat(to.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
            !(there.st_dev == st.st_dev && there.st_ino == st.st_ino))
            return Failed(linkError != 0 ? linkError : EPERM, to);
        MoveResult result;
        if (rename(from.c_str(), to.c_str()) == 0) {
            DropSecondName(from, st);
            result = Done(name);
        } else if (errno != EXDEV) {
            result = Failed(errno, to);
        } else {
            result = CopyReplacing(from, hostToDirectory, name);
        }
        result.olderKept = older;
        if (result.outcome != MoveOutcome::Moved) KeepNewer(result);
        return result;
    }
    for (int number = 0; number < 1000; ++number) {
        std::string movedAs = NumberedName(name, number);
        std::string to = JoinHost(hostToDirectory, movedAs);
        int err = NameWithoutReplacing(from, to);
        if (err == 0) return Done(movedAs);
        if (err == EEXIST) continue;
        if (err == EXDEV) return CopyNeverReplacing(from, hostToDirectory, name, resuming);
        return Failed(err, to);
    }
    MoveResult result;
    result.error = FileExistsError;
    return result;
}

}  // namespace platform
