/*
 * Measures one well-formed UTF-8 character at a time; the check of a whole text steps from length
 * to length and fails at the first 0.
 */
#include "platform/text/utf8.h"

namespace platform {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t Utf8CharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(text[0]);
    if (c < 0x80) return 1;
    // C0h and C1h could start only overlong forms of ASCII, and F5h and above only values past
    // U+10FFFF, so they get 0 as a stray continuation byte does.
    std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) return 0;
    // Some leads narrow the second byte further: ED A0 80 would decode to the surrogate U+D800.
    unsigned char second = static_cast<unsigned char>(text[1]);
    if (c == 0xE0 && second < 0xA0) return 0;  // overlong
    if (c == 0xED && second > 0x9F) return 0;  // surrogates
    if (c == 0xF0 && second < 0x90) return 0;  // overlong
    if (c == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
    return length;
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        std::size_t length = Utf8CharacterLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

}  // namespace platform
