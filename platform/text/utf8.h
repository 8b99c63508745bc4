// Well-formed UTF-8: the one rule by which a text counts as UTF-8, for the
// packet's character set and for the screen alike.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The bytes of the well-formed UTF-8 character at the start of text (1 for
// ASCII), 0 when it starts none: a stray or missing continuation byte, an
// overlong form, a surrogate, anything above U+10FFFF.
std::size_t Utf8CharacterLength(std::string_view text);

// Every character of the text well-formed.
bool IsUtf8(std::string_view text);

}  // namespace platform
