#include "poster/done_moves.h"

#include "platform/dos/byte_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/dos/entry_moves.h"
#include "platform/dos/host_files.h"
#include "platform/dos/lock_files.h"
#include "platform/program/exit_cleanup.h"
#include "platform/program/standard_output.h"
#include "platform/text/text.h"
#include "poster/config.h"
#include "poster/done_remove.h"
#include "poster/dry_run.h"
#include "poster/log.h"
#include "poster/move_record.h"
#include "poster/tickets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace poster {

std::string DoneHostDirectory;
std::int64_t TicketDirectoryNow = 0;

namespace {

using platform::WriteOutputLine;

// Held from before the search until the last move, so that runs that move
// tickets out of one directory take turns.
platform::DirectoryLock TicketDirectoryLock;

// The record of the moves a run owes, beside the lock.
const char* const RecordName = ".quillox.moves";

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = platform::AsciiLower(c);
    return lower;
}

std::string RecordPath() {
    std::string directory = platform::HostDirectoryOf(PosterSettings.TicDir.str());
    return directory + (directory.ends_with('/') ? "" : "/") + RecordName;
}

// The owner tag of the packets this ticket directory's records owe (see
// OwnerTagOf), once the lock is held.
std::string OwedPacketOwner;

// The record this run wrote, until its moves are made.
MoveRecord Recorded;
// The record whose moves are being made (this run's, or a stopped run's
// being finished), to say in it that a pair is moved instead of removed.
MoveRecord* Following = nullptr;
// The moves this run finished for a stopped one, for its figures.
MoveFigures Finished;
// --remove: a pair that is moved says why.
bool Removing = false;

void WriteRecord(const MoveRecord& record, std::string_view routine) {
    if (int error = platform::WriteFileDurably(RecordPath(), RecordText(record)); error != platform::DosOk)
        platform::ThrowDosError(error, routine, RecordPath());
}

void RemoveRecord() {
    if (!platform::RemoveDurably(RecordPath()))
        platform::ThrowDosError(platform::AccessDenied, "RemoveRecord", RecordPath());
}

// A path in this run's inbound directory.
bool IsInInbound(const std::string& path) {
    std::string inbound = platform::HostDirectoryOf(PosterSettings.InboundDir.str());
    if (!inbound.ends_with('/')) inbound += '/';
    return path.starts_with(inbound) && path.find('/', inbound.size()) == std::string::npos;
}

// Two spellings of one host directory (relative or not, with or without a
// last "/"). The record is our own word, so its spelling may be followed.
bool SameDirectory(const std::string& a, const std::string& b) { return platform::SameHostDirectory(a, b); }

// Why a record, read whole, is not this node's own word; empty when it is.
std::string WhyNotOurs(const MoveRecord& record) {
    if (!SameDirectory(record.from, platform::HostDirectoryOf(PosterSettings.TicDir.str())))
        return "its moves are not from the ticket directory";
    if (!NamesOwnPacket(record)) return "it names a packet that is none of ours";
    for (const OwedMove& move : record.moves) {
        if (!platform::IsPlainFileName(move.TicketName) || move.TicketName.starts_with('.') ||
            !Lower(move.TicketName).ends_with(".tic") || !move.Ticket.known)
            return "it names a ticket that is none of ours";
        if (!move.FileName.empty() &&
            (!platform::IsPlainFileName(move.FileName) || MailEntryKind(move.FileName) || !move.File.known))
            return "it names a received file that is none of ours";
    }
    return {};
}

// Why a record of this user's own is another run's to finish (one with
// another --done directory, or another configuration's inbound); empty
// when it is this run's. Read again, its tickets would be announced twice.
std::string WhyAnotherRuns(const MoveRecord& record) {
    if (!SameDirectory(record.to, DoneHostDirectory))
        return "its moves go to " + record.to + ", not to this run's --done directory: a run with --done " + record.to +
               " finishes them";
    if (!IsInInbound(record.owedPacket))
        return "its packet " + record.owedPacket +
               " is in another inbound: a run of the configuration that posts there finishes them";
    return {};
}

// A record that is not followed: named on the screen and put aside under a
// hidden name (for the sysop to look at); its tickets are read again.
void SetRecordAside(const std::string& why) {
    std::string aside;
    if (platform::SetAside(RecordPath(), aside)) {
        WriteOutputLine("The record of moves " + RecordPath() + " is not followed: " + why + "; it is set aside as " +
                        aside + ", and its tickets are read again");
        return;
    }
    // Another user's entry in a sticky directory: this run could not
    // record its own moves beside it.
    WriteOutputLine("Not run: the record of moves " + RecordPath() + " is not followed (" + why +
                    ") and cannot be set aside");
    platform::ThrowDosError(platform::AccessDenied, "PrepareMoves", RecordPath());
}

// Whether the entry at the owed packet's name is the file the record owes.
bool IsRecordedPacket(const MoveRecord& record) {
    platform::EntryIdentity owed = platform::IdentifyHostEntry(record.owedPacket);
    return owed.known && owed.device == record.owedIdentity.device && owed.inode == record.owedIdentity.inode;
}

// A run that cannot tell what a record's packet became: it does nothing,
// neither the moves nor the tickets again.
[[noreturn]] void CannotTell(const MoveRecord& record, int error, const std::string& why) {
    SayNotRun("the packet that the record of moves " + RecordPath() + " owes, " + record.owedPacket + ", " + why +
              " (DOS error " + std::to_string(error) + "); nothing is moved or read again until it can be");
    platform::ThrowDosError(error, "PrepareMoves", record.owedPacket);
}

// Whether the packet a record owes took its name. Its owed file goes only
// by taking the name, and nothing else removes it while a record names
// it: gone from its directory, it was named; another file there (planted)
// is not it either. Where the name was given by a hard link, the record
// says so before the owed name goes. An owed file that cannot be looked
// at, or a directory that is no longer the one it was in, tells nothing:
// the run stops.
bool PacketWasNamed(const MoveRecord& record) {
    if (record.form == 1)
        return !platform::HostEntryExists(record.temporaryPacket) && platform::HostLinkCount(record.owedPacket) != 1;
    if (record.packetNamed) return true;
    platform::EntryIdentity owed;
    int error = platform::LookAtHostEntry(record.owedPacket, owed);
    if (error == platform::DosOk)
        return owed.device != record.owedIdentity.device || owed.inode != record.owedIdentity.inode;
    if (error != platform::FileNotFound) CannotTell(record, error, "cannot be looked at");
    platform::EntryIdentity directory;
    error = platform::LookAtHostEntry(platform::JoinHostPath(DirectoryOfPath(record.owedPacket), "."), directory);
    if (error != platform::DosOk) CannotTell(record, error, "is in a directory that cannot be looked at");
    if (directory.device != record.owedDirectory.device || directory.inode != record.owedDirectory.inode)
        CannotTell(record, platform::PathNotFound, "is in a directory that is no longer the one it was in");
    return true;
}

// Pairs whose file is a link first, the longest chain first: each copies
// what its links lead to before another pair takes that file, or a link on
// the way, out of the directory.
std::vector<OwedMove> InMoveOrder(const std::string& hostFrom, const std::vector<OwedMove>& moves) {
    std::vector<std::pair<int, OwedMove>> keyed;
    for (const OwedMove& move : moves)
        keyed.emplace_back(move.FileName.empty() ? 0 : platform::LinkHops(hostFrom, move.FileName), move);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<OwedMove> ordered;
    for (auto& [hops, move] : keyed) ordered.push_back(std::move(move));
    return ordered;
}

// A pair as its record means it: removed, or moved.
bool TakeTicketPair(const std::string& hostFrom, const OwedMove& move, const std::string& hostTo, bool resuming,
                    PairMoved* moved) {
    if (move.Remove) return RemoveTicketPair(hostFrom, move, hostTo, resuming, moved);
    return MoveTicketPair(hostFrom, move, hostTo, resuming, moved);
}

// A killed run's record: when its packet took its name, the moves it owed
// are made now; when not, the packet is gone and its tickets are read
// again. Only a record this user wrote, of this ticket directory and
// --done directory, is followed.
void FinishRecordedMoves() {
    std::string text, why;
    platform::OwnFile own = platform::ReadOwnFile(RecordPath(), text, why);
    if (own == platform::OwnFile::Absent) return;
    if (own == platform::OwnFile::Untrusted) return SetRecordAside(why);
    if (own == platform::OwnFile::OtherUser) {
        // Its moves are not this user's to make, nor its tickets to read
        // again: announced once already, they would be announced twice.
        SayNotRun("the record of moves " + RecordPath() + " is not this user's: " + why +
                  "; that user's next run with --done finishes it (or remove it to read its tickets again)");
        platform::ThrowDosError(platform::AccessDenied, "PrepareMoves", RecordPath());
    }
    MoveRecord record;
    if (!ParseRecord(text, record)) {
        ShowAndLog(LogWarningMark, "The record of moves " + RecordPath() + " is damaged: it is removed");
        RemoveRecord();
        return;
    }
    if (std::string whyNot = WhyNotOurs(record); !whyNot.empty()) return SetRecordAside(whyNot);
    if (std::string another = WhyAnotherRuns(record); !another.empty()) {
        SayNotRun("the record of moves " + RecordPath() + " is another run's: " + another);
        platform::ThrowDosError(platform::AccessDenied, "PrepareMoves", RecordPath());
    }
    if (!PacketWasNamed(record)) {
        ShowAndLog(LogWarningMark, "A run that was stopped left a packet without its name: its tickets are read again");
        // The record goes first: a packet file that outlives it is owed to
        // nobody, and the clean-up that follows takes it.
        RemoveRecord();
        if (record.form == 1 || IsRecordedPacket(record)) platform::RemoveDurably(record.owedPacket);
        if (record.form == 1) platform::RemoveDurably(record.temporaryPacket);
        return;
    }
    platform::RemoveDurably(record.owedPacket);  // a second name of the packet, if any
    ShowAndLog(LogProgressMark,
               "Finishing the moves of a run that was stopped: " + std::to_string(record.moves.size()) + " ticket(s)");
    Following = &record;
    for (const OwedMove& move : InMoveOrder(record.from, record.moves)) {
        PairMoved moved;
        if (TakeTicketPair(record.from, move, record.to, true, &moved)) Finished.Add(moved);
    }
    Following = nullptr;
    platform::SyncDirectory(record.to);
    platform::SyncDirectory(record.from);
    RemoveRecord();
}

void LogMoved(const std::string& name, const std::string& hostTo, const std::string& movedAs) {
    Log(LogDoneMark, "Moved " + name + " to " + hostTo + "/" + (movedAs.empty() ? name : movedAs));
}

}  // namespace

void SayNotRun(const std::string& problem) {
    WriteOutputLine("Not run: " + problem);
    ReportError("Not run: " + problem);
}

bool MovePairs(const std::vector<OwedMove>& moves, const std::string& hostTo, MoveFigures& figures, bool removing) {
    const std::string from = platform::HostDirectoryOf(PosterSettings.TicDir.str());
    std::vector<std::pair<std::string, bool>> files;  // each file gone, and whether it was removed
    for (const OwedMove& move : InMoveOrder(from, moves)) {
        if (platform::TerminatingSignalPending()) return false;
        OwedMove pair = move;
        auto first = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == pair.FileName; });
        if (first != files.end()) {
            pair.FileName.clear();
            pair.Remove = first->second;
        }
        std::string why = removing && !pair.Remove ? WhyNotRemoved(from, pair) : "";
        PairMoved moved;
        if (!TakeTicketPair(from, pair, hostTo, false, &moved)) continue;
        if (moved.file) SayMovedNotRemoved(pair, why);
        if (!pair.FileName.empty())
            files.emplace_back(pair.FileName, moved.fileRemoved || (pair.Remove && !moved.file));
        // Only what this run moved counts: an entry gone meanwhile (its
        // directory renamed away, say) did not go where the screen says.
        figures.Add(moved);
    }
    platform::SyncDirectory(hostTo);
    platform::SyncDirectory(from);
    return true;
}

void SayStays(const OwedMove& move, const std::string& why) {
    ShowAndLog(LogWarningMark, "Ticket " + move.TicketName + " not moved: " + why + "; it will be read again");
}

std::string ErrorText(int error) {
    // The one a sysop must act on: until there is room, the pair stays
    // and is read (and announced) again.
    if (error == platform::DiskWriteError) return "DOS error 101: the disk is full";
    return "DOS error " + std::to_string(error);
}

void RecordMovedInstead(const OwedMove& move) {
    if (Following == nullptr) return;
    for (OwedMove& recorded : Following->moves)
        if (recorded.FileName == move.FileName) recorded.Remove = false;
    WriteRecord(*Following, "RecordMovedInstead");
}

const char* MailEntryKind(std::string_view name) {
    std::string lower = Lower(name);
    if (lower.starts_with('.')) return "a partly received file";
    std::size_t dot = lower.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : lower.substr(dot + 1);
    std::string base = dot == std::string::npos ? lower : lower.substr(0, dot);
    if (ext == "tic") return "a ticket";
    if (ext == "pkt") return "a packet";
    if (ext.size() == 3 && base.size() == 8 && IsHex(base)) {
        static const char* const days[] = {"mo", "tu", "we", "th", "fr", "sa", "su"};
        for (const char* day : days)
            if (ext.starts_with(day)) return "an ARCmail bundle";
    }
    if (ext.size() == 3 && (ext.ends_with("lo") || ext.ends_with("ut"))) return "a flow file";
    if (ext == "req") return "a file request";
    if (ext == "bsy" || ext == "csy" || ext == "hld" || ext == "try") return "a mailer's lock or state file";
    // binkd's partial files and their headers.
    if (ext == "dt" || ext == "hr") return "a partly received file";
    return nullptr;
}

bool MayTakePairOut(const std::string& hostFrom, const OwedMove& move) {
    // Only an entry known as the one read is ever moved or removed.
    if (!move.Ticket.known || (!move.FileName.empty() && !move.File.known)) {
        SayStays(move, "it cannot be told from another file");
        return false;
    }
    // Both must be free to go before either goes.
    for (const std::string* name : {&move.FileName, &move.TicketName}) {
        if (name->empty() || platform::MayRemoveEntry(hostFrom, *name) ||
            !platform::HostEntryExists(platform::JoinHostPath(hostFrom, *name)))
            continue;
        SayStays(move, (name == &move.TicketName ? "it" : "its file " + move.FileName) +
                           std::string(" may not be taken out of ") + hostFrom);
        return false;
    }
    return true;
}

bool MoveTicketPair(const std::string& hostFrom, const OwedMove& move, const std::string& hostTo, bool resuming,
                    PairMoved* moved) {
    using platform::MoveOutcome;
    if (!MayTakePairOut(hostFrom, move)) return false;
    std::string fileMovedAs;
    platform::MoveResult file;
    if (!move.FileName.empty()) {
        file =
            platform::MoveEntry(hostFrom, move.FileName, hostTo, platform::MoveMode::ReplaceOlder, move.File, resuming);
        if (file.outcome == MoveOutcome::Changed) {
            SayStays(move, "its file " + move.FileName + " is another file than the one read");
            return false;
        }
        if (file.outcome == MoveOutcome::LeadsNowhere) {
            SayStays(move, "its file " + move.FileName + " is a link that leads to no file");
            return false;
        }
        if (file.outcome == MoveOutcome::Failed) {
            SayStays(move, "its file " + move.FileName + " cannot be moved (" + ErrorText(file.error) + ")");
            return false;
        }
        // Gone: moved already, by this run for an earlier ticket of the
        // same file or by the stopped run that recorded it.
        if (file.outcome == MoveOutcome::Moved) fileMovedAs = file.movedAs;
        if (file.outcome == MoveOutcome::Moved) LogMoved(move.FileName, hostTo, file.movedAs);
    }
    platform::MoveResult ticket =
        platform::MoveEntry(hostFrom, move.TicketName, hostTo, platform::MoveMode::NeverReplace, move.Ticket, resuming);
    if (ticket.outcome == MoveOutcome::Moved || ticket.outcome == MoveOutcome::Gone) {
        if (ticket.outcome == MoveOutcome::Moved) LogMoved(move.TicketName, hostTo, ticket.movedAs);
        platform::KeepNewer(file);
        if (moved) *moved = {ticket.outcome == MoveOutcome::Moved, !fileMovedAs.empty()};
        return true;
    }
    std::string why = ticket.outcome == MoveOutcome::Changed ? "it is another file than the one read"
                      : ticket.outcome == MoveOutcome::LeadsNowhere
                          ? "it is a link that leads to no file"
                          : "it cannot be moved (" + ErrorText(ticket.error) + ")";
    // The file goes back beside its ticket, and the older file of its name
    // in the --done directory takes that name again.
    if (!fileMovedAs.empty()) {
        if (platform::MoveEntry(hostTo, fileMovedAs, hostFrom, platform::MoveMode::NeverReplace, {}).outcome ==
            MoveOutcome::Moved) {
            platform::BringBackOlder(file, hostTo);
        } else {
            platform::KeepNewer(file);
            why += ", and its file " + move.FileName + " could not be brought back from " + hostTo;
        }
    }
    SayStays(move, why);
    return false;
}

void CheckDoneDirectory(std::string_view dosName, std::string_view dosTicketDirectory) {
    std::string problem;
    if (int error = platform::CheckMoveDirectory(dosName, dosTicketDirectory, DoneHostDirectory, problem);
        error != platform::DosOk) {
        SayNotRun("--done " + std::string(dosName) + ": " + problem);
        platform::ThrowDosError(error, "CheckDoneDirectory", dosName);
    }
}

void PrepareMoves(const PosterOptions& options) {
    Removing = options.RemoveLinkedPairs;
    // A dry run takes no lock and finishes nothing; it reads the clock of
    // the file system elsewhere, and says what a real run would do first.
    if (options.DryRun) {
        TicketDirectoryNow = DryRunFileSystemNow();
        if (platform::HostEntryExists(RecordPath()))
            WriteOutputLine("A run that was stopped left the record of moves " + RecordPath() +
                            ": a real run finishes (or drops) those moves first");
        return;
    }
    std::string problem;
    if (int error = TicketDirectoryLock.Lock(PosterSettings.TicDir.str(), problem); error != platform::DosOk) {
        // A ticket directory that is not there: the search says so.
        if (!platform::IsDirectory(PosterSettings.TicDir.str())) return;
        SayNotRun(problem);
        platform::ThrowDosError(error, "PrepareMoves", PosterSettings.TicDir.str());
    }
    TicketDirectoryNow = TicketDirectoryLock.StampNow();
    std::string ticketDirectory = platform::HostDirectoryOf(PosterSettings.TicDir.str());
    OwedPacketOwner = OwnerTagOf(platform::IdentifyHostEntry(platform::JoinHostPath(ticketDirectory, ".")));
    FinishRecordedMoves();
    // Packets that killed runs of this ticket directory set aside for a
    // record that no longer names them (none does now).
    platform::RemoveAbandonedOwedFiles(PosterSettings.InboundDir.str(), "????????.pkt", OwedPacketOwner);
    // What killed runs left behind: copies on their way into the --done
    // directory, records being written.
    platform::RemoveStaleTemporaryFiles(DoneHostDirectory, "*.*");
    RemoveStaleFromBadDirectory(options);
}

void RecordMoves(const std::vector<OwedMove>& moves, platform::ByteWriter& packet) {
    platform::HoldTerminatingSignals();
    // The packet is set aside first, under a name that shows whose record
    // owes it and that no clean-up of temporaries removes; only then is it
    // owed. A run stopped in between leaves a set-aside packet and no
    // record: the next run of this ticket directory removes it.
    if (int error = packet.SetAside(OwedPacketOwner); error != platform::DosOk)
        platform::ThrowDosError(error, "RecordMoves", packet.TemporaryPath());
    MoveRecord record;
    record.owedPacket = packet.TemporaryPath();
    record.owedIdentity = platform::IdentifyHostEntry(record.owedPacket);
    record.owedDirectory = platform::IdentifyHostEntry(platform::JoinHostPath(DirectoryOfPath(record.owedPacket), "."));
    record.from = platform::HostDirectoryOf(PosterSettings.TicDir.str());
    record.to = DoneHostDirectory;
    record.moves = moves;
    if (!record.owedIdentity.known || !record.owedDirectory.known)
        platform::ThrowDosError(platform::FileNotFound, "RecordMoves", record.owedPacket);
    WriteRecord(record, "RecordMoves");
    Recorded = record;
}

void RecordPacketNamed() {
    Recorded.packetNamed = true;
    WriteRecord(Recorded, "NamePacket");
}

void DropRecord() { platform::RemoveDurably(RecordPath()); }

bool TicketDirectoryStillRead() {
    if (platform::StillNamesHeldDirectory(TicketDirectory())) return true;
    ShowAndLog(LogWarningMark, "Not moved: the ticket directory " + PosterSettings.TicDir.str() +
                                   " is no longer the one read; its tickets will be read again");
    return false;
}

bool MakeMoves(const std::vector<OwedMove>& moves, bool recorded, MoveFigures& figures) {
    figures = Finished;
    // The moves go by the directory's name: none into what another
    // directory took that name holds (its record, if any, stays for a run
    // on the directory read).
    if (!moves.empty() && !TicketDirectoryStillRead()) return false;
    if (recorded) Following = &Recorded;
    bool whole = MovePairs(moves, DoneHostDirectory, figures, Removing);
    Following = nullptr;
    if (!whole) {
        ShowAndLog(LogWarningMark, "Stopped by a signal: the moves left are recorded for the next run");
        return true;
    }
    if (recorded) RemoveRecord();
    // A record that a killed run was writing, and the entries that a run
    // killed while it removed a pair had taken away; only after the
    // search, which alone decides what this run reads.
    platform::RemoveStaleTemporaryFiles(PosterSettings.TicDir.str(), "*.*");
    return true;
}

}  // namespace poster
