// Numbers from text, as both programs read them: leading blanks skipped, an
// optional "+" or "-", then decimal digits, or "$" and hexadecimal digits;
// the whole text must be used up.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// False on an empty text, any other character, or a value outside the
// signed 32-bit range ("$" values are read as 32-bit patterns, so $FFFFFFFF
// is -1).
bool NumberFromText(std::string_view text, std::int32_t& value);

}  // namespace platform

namespace platform {

// What a sequence file's bytes hold: eight hexadecimal digits followed only
// by line ends (CR, LF) is a serial; no bytes at all are none; anything
// else is a damaged file.
enum class StoredSerial { None, Known, Damaged };
StoredSerial SerialFromFileText(std::string_view text, std::uint32_t& serial);

}  // namespace platform
