// The text of an announcement message as a template shapes it: the head,
// then for each area the area's section and a section per file, the foot
// after them (the trailer stays the poster's own).
#pragma once

#include "poster/charset.h"
#include "poster/template.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace poster {

// The head of a message of these files, whose first area is at that
// position: its area values are that area's.
std::string TemplateHead(const MessageTemplate& shape, std::uint16_t position, const std::vector<std::size_t>& files,
                         const MessageCharset& charset);
// The area's section before its files in the message (areaFiles).
std::string TemplateAreaText(const MessageTemplate& shape, std::uint16_t position,
                             const std::vector<std::size_t>& areaFiles, const MessageCharset& charset);
// The section of one file, of the area's files in the message.
std::string TemplateFileText(const MessageTemplate& shape, std::size_t fileIndex, const std::vector<std::size_t>& files,
                             const MessageCharset& charset);
// The foot.
std::string TemplateMessageEnd(const MessageTemplate& shape, std::uint16_t position,
                               const std::vector<std::size_t>& files, const MessageCharset& charset);

}  // namespace poster
