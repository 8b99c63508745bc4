// The announcement messages: one per area that is not excluded, listing the
// area's files, written into the packet and echoed on the screen.
#pragma once

#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/options.h"

#include <cstddef>
#include <string>

namespace poster {

// The options decide the control lines, the character set of a message
// and its parts (--split).
void WriteAnnouncements(const PosterOptions& options);
// The comment lines, the tear line and the origin line (the rule's text, else
// line 8's), and the NUL that ends the message, in the message's set.
void WriteMessageTrailer(const MessageCharset& charset = {}, const AnnounceRule& rule = {});

// The lines as they go into a message; each ends with its line ends.
// The description line holds the ticket's long description lines too.
std::string FileLine(std::size_t fileIndex);
std::string DescriptionLine(std::size_t fileIndex);

}  // namespace poster
