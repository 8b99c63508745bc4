#include "poster/done_remove.h"

#include "platform/dos/entries.h"
#include "platform/dos/entry_moves.h"
#include "platform/dos/host_files.h"
#include "poster/config.h"
#include "poster/log.h"

namespace poster {

namespace {

using platform::TakeOutcome;

const char* WhyNotRemovedText(TakeOutcome outcome) {
    if (outcome == TakeOutcome::NoOtherLink) return "it has no other link";
    if (outcome == TakeOutcome::NoOtherLinkOutside) return "it has no other link outside the ticket directory";
    if (outcome == TakeOutcome::IsLink) return "it is a symbolic link";
    return "";
}

void LogRemoved(const std::string& name, const std::string& hostFrom) {
    Log(LogDoneMark, "Removed " + name + " from " + hostFrom + " (its other link keeps it)");
}

// The pair is moved after all: its file has no other name (or is a
// link) by the time it is to go.
bool MoveInstead(const std::string& hostFrom, const OwedMove& move, const std::string& hostTo, bool resuming,
                 PairMoved* moved, TakeOutcome why) {
    RecordMovedInstead(move);
    OwedMove pair = move;
    pair.Remove = false;
    PairMoved result;
    if (!MoveTicketPair(hostFrom, pair, hostTo, resuming, &result)) return false;
    if (result.file) SayMovedNotRemoved(move, WhyNotRemovedText(why));
    if (moved) *moved = result;
    return true;
}

}  // namespace

void ChooseRemovals(std::vector<OwedMove>& moves) {
    const std::string from = platform::HostDirectoryOf(PosterSettings.TicDir.str());
    for (OwedMove& move : moves)
        move.Remove = !move.FileName.empty() &&
                      platform::JudgeEntryToTake(from, move.FileName, move.File, true) == TakeOutcome::Taken;
}

std::string WhyNotRemoved(const std::string& hostFrom, const OwedMove& move) {
    if (move.FileName.empty()) return {};
    return WhyNotRemovedText(platform::JudgeEntryToTake(hostFrom, move.FileName, move.File, true));
}

void SayMovedNotRemoved(const OwedMove& move, const std::string& why) {
    if (why.empty()) return;
    ShowAndLog(LogWarningMark, "Ticket " + move.TicketName + ": " + move.FileName + " moved, not removed: " + why);
}

bool RemoveTicketPair(const std::string& hostFrom, const OwedMove& move, const std::string& hostTo, bool resuming,
                      PairMoved* moved) {
    if (!MayTakePairOut(hostFrom, move)) return false;
    // The file's name goes first; the file itself goes once its ticket has.
    platform::TakenEntry file;
    file.outcome = TakeOutcome::Gone;
    if (!move.FileName.empty()) file = platform::TakeEntryAway(hostFrom, move.FileName, move.File, true);
    switch (file.outcome) {
    case TakeOutcome::NoOtherLink:
    case TakeOutcome::NoOtherLinkOutside:
    case TakeOutcome::IsLink: return MoveInstead(hostFrom, move, hostTo, resuming, moved, file.outcome);
    case TakeOutcome::Changed:
        SayStays(move, "its file " + move.FileName + " is another file than the one read");
        return false;
    case TakeOutcome::Failed:
        SayStays(move, "its file " + move.FileName + " cannot be removed (" + ErrorText(file.error) + ")");
        return false;
    case TakeOutcome::Gone:  // removed already: by the stopped run that recorded it, or for an earlier ticket
    case TakeOutcome::Taken: break;
    }
    platform::TakenEntry ticket = platform::TakeEntryAway(hostFrom, move.TicketName, move.Ticket, false);
    bool ticketGone = ticket.outcome == TakeOutcome::Gone ||
                      (ticket.outcome == TakeOutcome::Taken && platform::DropTakenEntry(ticket));
    if (!ticketGone) {
        if (ticket.outcome == TakeOutcome::Taken) platform::PutEntryBack(ticket, hostFrom, move.TicketName);
        if (file.outcome == TakeOutcome::Taken) platform::PutEntryBack(file, hostFrom, move.FileName);
        SayStays(move, ticket.outcome == TakeOutcome::Changed
                           ? "it is another file than the one read"
                           : "it cannot be removed (" + ErrorText(ticket.error) + ")");
        return false;
    }
    PairMoved result;
    result.ticketRemoved = ticket.outcome == TakeOutcome::Taken;
    if (file.outcome == TakeOutcome::Taken) {
        // Its other name keeps the file whatever happens; one that cannot
        // be removed is no loss, and takes its name again.
        result.fileRemoved = platform::DropTakenEntry(file);
        if (!result.fileRemoved) platform::PutEntryBack(file, hostFrom, move.FileName);
    }
    // In the order the names went: the file's first.
    if (result.fileRemoved) LogRemoved(move.FileName, hostFrom);
    if (result.ticketRemoved) LogRemoved(move.TicketName, hostFrom);
    if (moved) *moved = result;
    return true;
}

}  // namespace poster
