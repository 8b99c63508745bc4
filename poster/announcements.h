// The announcement messages: one per area that is not excluded, listing the
// area's files, written into the packet and echoed on the screen.
#pragma once

#include <cstddef>
#include <string>

namespace poster {

// With --split: the most bytes of a message's text; an area's files that
// would need more go into several messages. 0: one message per area.
extern std::size_t SplitBytes;

void WriteAnnouncements();
// The comment lines, the tear line and the origin line, and the NUL that
// ends the message; in UTF-8 for a message written in it.
void WriteMessageTrailer(bool utf8 = false);

// The lines as they go into a message; each ends with its line ends.
// The description line holds the ticket's long description lines too.
std::string FileLine(std::size_t fileIndex);
std::string DescriptionLine(std::size_t fileIndex);

}  // namespace poster
