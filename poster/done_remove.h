// --remove: a tic processor's hand-over spool holds hard links of the
// pairs it has stored (htick's "SaveTic * -l"); once the packet has its
// name such a pair leaves the ticket directory by being removed, in the
// order of the moves, while a pair whose file has no other name is moved.
#pragma once

#include "poster/done_moves.h"

#include <string>
#include <vector>

namespace poster {

// Marks each pair whose received file is the file read and has another
// hard link to be removed; the others are moved.
void ChooseRemovals(std::vector<OwedMove>& moves);

// Removes a marked pair from the ticket directory: its file first, only
// while it is the file read and has another name, then its ticket. A file
// that has no other name by then is moved into hostTo with its ticket, as
// MoveTicketPair moves a pair (the record says so first). True when the
// pair is done with; moved says what went where.
bool RemoveTicketPair(const std::string& hostFrom, const OwedMove& move, const std::string& hostTo, bool resuming,
                      PairMoved* moved);

// Why a pair of a --remove run is moved rather than removed ("it has no
// other link"), judged before it moves; empty when there is no reason
// to say.
std::string WhyNotRemoved(const std::string& hostFrom, const OwedMove& move);
// On the screen and in the log, once such a pair has moved.
void SayMovedNotRemoved(const OwedMove& move, const std::string& why);

}  // namespace poster
