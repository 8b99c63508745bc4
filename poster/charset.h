// The character set of a text: code page 437, as the poster's texts are, or
// UTF-8 when a ticket brought UTF-8 text. The packet writes by these
// decisions, and the screen and the log show by the same ones.
#pragma once

#include "platform/text/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

struct FileEntry;

using platform::IsUtf8;

// True when a byte of the text is above 7Fh.
bool HasHighBytes(std::string_view text);

// A ticket's entry came in UTF-8: every text of it (its area, file name,
// origin and descriptions) is well-formed UTF-8 and one has a byte above
// 7Fh; anything else is code page 437.
bool EntryIsUtf8(const FileEntry& entry);
bool EntryIsUtf8(std::size_t fileIndex);

// Whether one of these files' entries came in UTF-8: with the control
// lines, their message is then written in UTF-8.
bool AnyEntryIsUtf8(const std::vector<std::size_t>& files);

// Code page 437 text as UTF-8: the bytes 80h..FFh by their glyphs, the
// rest (ASCII, line ends, the control lines' 01h) unchanged.
std::string Cp437ToUtf8Text(std::string_view text);

// A code page 437 text in a text of that set: converted for UTF-8, else as
// it is.
std::string InCharset(std::string_view cp437, bool utf8);

// The first bytes of a UTF-8 text, at most maxBytes, never half a
// character.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace poster
