// The text of an announcement message as a template shapes it: the head
// and the area's section before the files, a section per file, the foot
// after them (the trailer stays the poster's own).
#pragma once

#include "poster/charset.h"
#include "poster/template.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace poster {

// The head, then the area's section, of a message of these files of the
// area at that position.
std::string TemplateMessageStart(const MessageTemplate& shape, std::uint16_t position,
                                 const std::vector<std::size_t>& files, const MessageCharset& charset);
// The section of one file.
std::string TemplateFileText(const MessageTemplate& shape, std::size_t fileIndex, const std::vector<std::size_t>& files,
                             const MessageCharset& charset);
// The foot.
std::string TemplateMessageEnd(const MessageTemplate& shape, std::uint16_t position,
                               const std::vector<std::size_t>& files, const MessageCharset& charset);

}  // namespace poster
