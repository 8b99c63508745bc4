// The announcement messages: one per area that is not excluded, listing the
// area's files, written into the packet and echoed on the screen.
#pragma once

#include <string>

namespace poster {

void WriteAnnouncements();
void WriteMessageTrailer();

// The lines as they go into a message; each ends with its line ends.
std::string FileLine(std::size_t fileIndex);
std::string DescriptionLine(std::size_t fileIndex);

}  // namespace poster
