// The record of the moves a run owes, as its text: written before the
// packet takes its name, read back by the next run after a kill.
#pragma once

#include "platform/dos/entries.h"
#include "poster/done_moves.h"

#include <string>
#include <string_view>
#include <vector>

namespace poster {

// A record as written: the packet's two temporary names, where the moves
// go from and to, and one line per pair.
struct MoveRecord {
    std::string temporaryPacket;  // the packet's name while it was written
    std::string owedPacket;       // its name once the record was written
    std::string from;
    std::string to;
    std::vector<OwedMove> moves;
};

std::string RecordText(const MoveRecord& record);
// False when the text is not a whole record.
bool ParseRecord(const std::string& text, MoveRecord& record);

// The blank-separated words of a line; true for a text of hexadecimal
// digits only.
std::vector<std::string_view> Words(std::string_view line);
bool IsHex(std::string_view text);

}  // namespace poster
