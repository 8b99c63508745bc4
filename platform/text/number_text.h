// Numbers from text, as both programs read them: leading blanks skipped, an
// optional "+" or "-", then decimal digits, or "$" and hexadecimal digits;
// the whole text must be used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// False on an empty text, any other character, or a value outside the
// signed 32-bit range ("$" values are read as 32-bit patterns, so $FFFFFFFF
// is -1).
bool NumberFromText(std::string_view text, std::int32_t& value);

// A copy in which a..z become A..Z; every other code is kept.
template <typename TextType>
TextType UpCaseStr(const TextType& text) {
    TextType upper = text;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<unsigned char>(upper[i] - 32);
    return upper;
}

}  // namespace platform
