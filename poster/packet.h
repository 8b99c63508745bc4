// The FTS-0001 type 2 packet: its 58-byte header, the header of each packed
// message, and the little-endian word writer.
#pragma once

#include "platform/dos/byte_files.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/options.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace poster {

// Written under a temporary name in the inbound directory; it takes its
// packet name only when complete (see ClosePacket in run.h).
extern platform::ByteWriter PacketFile;

// One message of an area written in several parts; an area in one message
// is part 1 of 1.
struct MessagePart {
    unsigned Number = 1;
    unsigned Count = 1;
    unsigned MinutesLater = 0;  // beyond the area's position: parts before it
    MessageCharset Charset;     // the set it is written in
};

// The options decide where the packet is made (in memory for a dry run)
// and whether the headers carry the zones and the control lines.
void WritePacketHeader(const PosterOptions& options);
// A message's header as its rule addresses it, dated AreaPosition minutes
// (and the part's) after the run.
void WriteMessageHeader(const AnnounceRule& rule, std::uint16_t AreaPosition, const MessagePart& part,
                        const PosterOptions& options);

// The first line of an echomail message's text: "AREA: ", the tag and the
// line end.
std::string AreaLine(std::string_view tag);

// The subject of a message: the rule's, else "New Files Received on " and
// the board's name; and " (n/m)" for a part, the whole within the 71
// characters of the field.
std::string MessageSubject(const AnnounceRule& rule, const MessagePart& part);
void WriteWord(std::uint16_t value);

// Text into the packet. A NUL would end a name or the message early, so it
// goes out as a blank.
void WritePacketText(std::string_view text);
void WriteNul();

}  // namespace poster
