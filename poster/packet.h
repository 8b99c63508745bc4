// The FTS-0001 type 2 packet: its 58-byte header, the header of each packed
// message, and the little-endian word writer.
#pragma once

#include "platform/dos_files.h"

#include <cstdint>
#include <string_view>

namespace poster {

// Written under a temporary name in the inbound directory; it takes its
// packet name only when complete (see ClosePacket in run.h).
extern platform::ByteWriter PacketFile;

void WritePacketHeader();
void WriteMessageHeader(std::uint16_t AreaPosition);
void WriteWord(std::uint16_t value);

// Text into the packet. A NUL would end a name or the message early, so it
// goes out as a blank.
void WritePacketText(std::string_view text);
void WriteNul();

}  // namespace poster
