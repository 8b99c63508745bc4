// Moving what a run is done with out of the ticket directory (--done): each
// ticket with its received file, the file first; a record of the moves a
// run owes, written before its packet takes its name, so that a run that is
// killed at any moment repeats nothing and loses nothing.
#pragma once

#include "platform/dos/byte_files.h"
#include "platform/dos/entries.h"
#include "poster/options.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

// One ticket and its received file, as the run found them.
struct OwedMove {
    std::string TicketName;  // the entry in the ticket directory
    platform::EntryIdentity Ticket;
    std::string FileName;  // empty: the ticket goes alone
    platform::EntryIdentity File;
};

// What a received file is when it is mail or mailer state, which a ticket
// never takes out of the directory ("a packet", ...); nullptr for a name
// that may be a received file. Names are compared without regard to case.
const char* MailEntryKind(std::string_view name);

// What one pair's move took into the other directory: the ticket, its
// file; an entry that was gone already is not counted.
struct PairMoved {
    bool ticket = false;
    bool file = false;
};

// Moves one pair from a host directory into another: the file first, then
// its ticket. A pair that cannot be moved whole stays whole where it was,
// and the screen says why. With resuming, a move that a killed run began is
// finished. True when the pair is done with: moved, or gone already (moved
// says which).
bool MoveTicketPair(const std::string& hostFrom, const OwedMove& move, const std::string& hostTo, bool resuming = false,
                    PairMoved* moved = nullptr);

// The host path of the --done directory, once CheckDoneDirectory found it.
extern std::string DoneHostDirectory;

// Before anything is written: the --done directory must be one to move
// into (a link under the link rule, a directory that takes entries, not the
// ticket directory); else the run ends with 3 or 5 and the screen says why.
void CheckDoneDirectory(std::string_view dosName, std::string_view dosTicketDirectory);

// Once the settings are read: the ticket directory's lock (the run ends
// with 5 when it cannot be had), the moves a killed run recorded finished
// or dropped, and the temporary files that killed runs left cleaned. A dry
// run does none of it, and says what a real run would do first.
void PrepareMoves(const PosterOptions& options);

// The file system's clock when the lock was taken (seconds since 1970), to
// tell a ticket still being written; 0 before.
extern std::int64_t TicketDirectoryNow;

// The moves the run owes, for the closed packet: the packet set aside as
// owed, then the moves written down and put on the disk, before the packet
// takes its name. From here on a terminating signal waits.
void RecordMoves(const std::vector<OwedMove>& moves, platform::ByteWriter& packet);

// The packet took its name by a hard link, its owed name still there: the
// record says so before that name goes.
void RecordPacketNamed();

// The packet could not be named: the record goes (before the packet does).
void DropRecord();

// The packet has its name: the recorded moves are made, then the record
// goes. A terminating signal that arrived stops them between two pairs;
// those left stay recorded for the next run. The numbers moved, for the
// screen. False when nothing was moved because the ticket directory's
// name no longer leads to the directory the run read (said on the screen).
bool MakeMoves(const std::vector<OwedMove>& moves, bool recorded, std::size_t& ticketsMoved, std::size_t& filesMoved);

// True when the ticket directory's name still leads to the directory the
// run read; else says on the screen and in the log that nothing is moved.
bool TicketDirectoryStillRead();

// Refused tickets (not from a link) with their received files, into the
// bad directory in the --done directory (its DOS name), made when missing;
// unrecorded, since no packet hangs on them.
void MoveRefusedPairs(const std::vector<OwedMove>& refused, const std::string& doneDirectory);

}  // namespace poster
