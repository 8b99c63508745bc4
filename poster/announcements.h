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
void WriteMessageTrailer();

// The lines as they go into a message; each ends with its line ends.
std::string FileLine(std::size_t fileIndex);
std::string DescriptionLine(std::size_t fileIndex);

}  // namespace poster
