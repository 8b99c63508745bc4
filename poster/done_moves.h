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
    // --remove: the pair leaves by being removed from the ticket directory
    // (its file has another name), not by a move.
    bool Remove = false;
};

// What a received file is when it is mail or mailer state, which a ticket
// never takes out of the directory ("a packet", ...); nullptr for a name
// that may be a received file. Names are compared without regard to case.
const char* MailEntryKind(std::string_view name);

// What one pair's move took into the other directory (or, removed,
// out of the ticket directory): the ticket, its file; an entry that was
// gone already is not counted.
struct PairMoved {
    bool ticket = false;
    bool file = false;
    bool ticketRemoved = false;
    bool fileRemoved = false;
};

// The figures of the moves, for the screen and the log.
struct MoveFigures {
    std::size_t ticketsMoved = 0, filesMoved = 0;
    std::size_t ticketsRemoved = 0, filesRemoved = 0;
    void Add(const PairMoved& pair) {
        ticketsMoved += pair.ticket;
        filesMoved += pair.file;
        ticketsRemoved += pair.ticketRemoved;
        filesRemoved += pair.fileRemoved;
    }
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

// A pair that the record says is removed, whose file has no other name
// (or is a link) when it is to go: the record says first that it is moved
// instead, with every pair of that file.
void RecordMovedInstead(const OwedMove& move);

// Moves (or removes) the pairs into a host directory, a file that several
// tickets name with the first of them, the later tickets going as it
// went; the figures of what went. With removing (--remove), a pair that is
// moved says why. False when a terminating signal stopped it between two
// pairs.
bool MovePairs(const std::vector<OwedMove>& moves, const std::string& hostTo, MoveFigures& figures,
               bool removing = false);

// A run that cannot start: on the screen, in the log and on standard error.
void SayNotRun(const std::string& problem);

// Whether both entries of a pair may leave the ticket directory: each known
// as the one read, and each free to be taken out (the screen says why not).
bool MayTakePairOut(const std::string& hostFrom, const OwedMove& move);

// Said on the screen and in the log where the poster's own messages of
// the moves go ("Ticket T not moved: WHY; it will be read again").
void SayStays(const OwedMove& move, const std::string& why);
std::string ErrorText(int error);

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
// those left stay recorded for the next run. The figures, for the screen,
// with the moves this run finished for a stopped one. False when nothing
// was moved because the ticket directory's name no longer leads to the
// directory the run read (said on the screen).
bool MakeMoves(const std::vector<OwedMove>& moves, bool recorded, MoveFigures& figures);

// True when the ticket directory's name still leads to the directory the
// run read; else says on the screen and in the log that nothing is moved.
bool TicketDirectoryStillRead();

// Before anything is written: the --bad directory, when one is given, is
// checked as the --done directory is, and must not be that directory;
// else the run ends with 3 or 5 and the screen says why.
void CheckBadDirectory(const PosterOptions& options, std::string_view dosTicketDirectory);

// What killed runs left in the bad directory: copies on their way there.
void RemoveStaleFromBadDirectory(const PosterOptions& options);

// Refused tickets (not from a link) and broken ones (never to be filed),
// with their received files, into the bad directory: --bad DIR, else
// bad/ in the --done directory, made when missing; unrecorded, since no
// packet hangs on them.
void MoveBadPairs(const std::vector<OwedMove>& bad, const PosterOptions& options);

}  // namespace poster
