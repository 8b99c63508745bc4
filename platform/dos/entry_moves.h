// An entry moved from one host directory into another, on one file system
// or across two, without losing the entry or the one it meets there.
#pragma once

#include "platform/dos/entries.h"
#include "platform/program/dos_error.h"

#include <string>
#include <string_view>

namespace platform {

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
    // A link that leads to no regular file (none there, or a link on the
    // way that the link rule refuses); it stays where it was.
    LeadsNowhere,
    Failed,  // error says why; the entry stays where it was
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
// again. A symbolic link moves as a copy of the file it leads to (followed
// under the link rule), made in the same way on either file system: the
// link goes, the file it leads to stays. With resuming (a move that a killed run began), a ticket whose copy
// already stands in the directory, the same bytes, is not copied twice.
MoveResult MoveEntry(const std::string& hostFromDirectory, std::string_view entryName,
                     const std::string& hostToDirectory, MoveMode mode, const EntryIdentity& expected,
                     bool resuming = false);

// What TakeEntryAway did with an entry.
enum class TakeOutcome {
    Taken,        // under a hidden name of our own, for DropTakenEntry or PutEntryBack
    Gone,         // no entry of that name (taken already, or taken away)
    Changed,      // another entry stands at the name than the one expected
    NoOtherLink,  // a regular file of one name only: it stays
    // A regular file whose other names are all in its own directory: it
    // stays (none of them is a copy kept elsewhere).
    NoOtherLinkOutside,
    IsLink,  // a symbolic link, where a file of other names was asked for: it stays
    Failed,  // error says why; the entry stays
};

struct TakenEntry {
    TakeOutcome outcome = TakeOutcome::Failed;
    int error = DosOk;
    std::string hiddenPath;  // where a taken entry is now
};

// Takes the entry of that exact name out of its name in a host directory,
// only when it is the entry expected (and, with otherLinkNeeded, a regular
// file that has another hard link outside that directory, judged on the
// file opened): it gets a
// hidden name of our own beside it, and is judged again there, so that no
// entry that took the name meanwhile is taken for it.
TakenEntry TakeEntryAway(const std::string& hostDirectory, std::string_view entryName, const EntryIdentity& expected,
                         bool otherLinkNeeded);
// What TakeEntryAway would do with the entry now, nothing taken: Taken
// when it would take it.
TakeOutcome JudgeEntryToTake(const std::string& hostDirectory, std::string_view entryName,
                             const EntryIdentity& expected, bool otherLinkNeeded);
// The taken entry is removed (false when it cannot be), or takes its name
// again.
bool DropTakenEntry(const TakenEntry& taken);
void PutEntryBack(const TakenEntry& taken, const std::string& hostDirectory, std::string_view entryName);

}  // namespace platform
