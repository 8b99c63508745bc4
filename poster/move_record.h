// The record of the moves a run owes, as its text: written before the
// packet takes its name, read back by the next run after a kill.
#pragma once

#include "platform/dos/entries.h"
#include "poster/done_moves.h"

#include <string>
#include <string_view>
#include <vector>

namespace poster {

// A record as written: the packet it waits for (under its owed name, and
// who that file was once set aside), where the moves go from and to, and
// one line per pair. A record of the first form names the packet's two
// temporary names instead, and no identity.
struct MoveRecord {
    int form = 2;
    std::string temporaryPacket;  // first form: the packet's name while it was written
    std::string owedPacket;       // its name once set aside
    platform::EntryIdentity owedIdentity;
    // The directory it is in (device and inode): its name gone from there
    // says it took its packet name only while that is still the directory.
    platform::EntryIdentity owedDirectory;
    // Said where the packet took its name by a hard link, before its owed
    // name went: the owed file still there is then a second name of it.
    bool packetNamed = false;
    std::string from;
    std::string to;
    std::vector<OwedMove> moves;
};

// The text of a record, always in the second form.
std::string RecordText(const MoveRecord& record);
// False when the text is not a whole record.
bool ParseRecord(const std::string& text, MoveRecord& record);

// The blank-separated words of a line; true for a text of hexadecimal
// digits only.
std::vector<std::string_view> Words(std::string_view line);
bool IsHex(std::string_view text);

}  // namespace poster
