// The character sets a node's messages may be written in: code page 437
// (by its own table, see cp437.h), UTF-8 as it is, and the other code
// pages of FidoNet through iconv. Every set but UTF-8 has one byte a
// character, and ASCII as its lower half.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class CodePage : std::uint8_t { Cp437, Cp850, Cp852, Cp866, Cp1251, Koi8R, Latin1, Utf8 };

// A set by the name the poster's users give it (CP437, CP850, CP852, CP866,
// CP1251, KOI8-R, LATIN-1, UTF-8), in any letter case; false for another.
bool CodePageNamed(std::string_view name, CodePage& page);

// The set's name as CodePageNamed takes it.
std::string_view CodePageName(CodePage page);

// Every name CodePageNamed takes, for a message that lists them.
std::string CodePageNames();

// A UTF-8 text in the set: ASCII as it is, every other character
// converted; "?" for one the set lacks, for a C1 control, for a byte that
// is no UTF-8, and (code page 437) for a character whose byte there is a
// control code (its glyphs ☺, ♪, ⌂).
std::string Utf8ToCodePage(std::string_view utf8, CodePage page);

// A text of the set in UTF-8: ASCII as it is, every other byte by its
// character, "?" for a byte the set leaves undefined. UTF-8 text is taken
// as it is.
std::string CodePageToUtf8(std::string_view text, CodePage page);

}  // namespace platform
