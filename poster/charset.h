// The character set of a message: code page 437, as the poster's texts
// are, or UTF-8 when a ticket brought UTF-8 text into it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace poster {

// Well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

// True when a byte of the text is above 7Fh.
bool HasHighBytes(std::string_view text);

// Code page 437 text as UTF-8: the bytes 80h..FFh by their glyphs, the
// rest (ASCII, line ends, the control lines' 01h) unchanged.
std::string Cp437ToUtf8Text(std::string_view text);

// The first bytes of a UTF-8 text, at most maxBytes, never half a
// character.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace poster
