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
// one line per pair, which says whether the pair is moved or removed. A
// record of the first form names the packet's two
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

// The names a record gives its packet. The owner tag of a ticket
// directory: its device and inode in hex, so that a run for another ticket
// directory on the same inbound never takes that directory's owed packets
// for its own.
std::string OwnerTagOf(const platform::EntryIdentity& directory);
// The first form of a record named the owed file by the temporary's name.
std::string FirstFormOwedName(const std::string& temporaryPath);
// Our own name for a packet while it is written (a host path's last part):
// ".NNNNNNNN.pkt.PID.RANDOM" and the suffix (".tmp"; ".OWNER.owed" once set
// aside, ".owed" in a record of the first form).
bool IsOwnPacketTemporary(const std::string& path, std::string_view suffix);
// The record's packet names are of our own form.
bool NamesOwnPacket(const MoveRecord& record);
// The directory part of a host path ("." for a name alone).
std::string DirectoryOfPath(const std::string& hostPath);

}  // namespace poster
