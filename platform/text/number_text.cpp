/*
 * Turns text into 32-bit values in two strict ways: a signed number, and a stored serial of eight
 * hexadecimal digits. Both share one digit reader, and both refuse the whole text at the first
 * character that does not fit.
 */
#include "platform/text/number_text.h"

namespace platform {

namespace {

int DigitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

bool NumberFromText(std::string_view text, std::int32_t& value) {
    value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // A lone sign or "$" ends here: at least one digit is required.
    if (i == text.size()) return false;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) return false;
        magnitude = magnitude * base + digit;
        // Tested after each digit, so the 64-bit magnitude cannot overflow however long the text
        // is.
        if (magnitude > 0xFFFFFFFFLL) return false;
    }
    if (base == 16) {
        // The low 32 bits are taken as a signed pattern before the sign applies: $FFFFFFFF is -1,
        // so -$FFFFFFFF is 1. Negating $80000000 would give 2147483648, which does not fit.
        std::int64_t pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
        value = static_cast<std::int32_t>(negative ? -pattern : pattern);
        return !(negative && pattern == INT32_MIN);
    }
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

}  // namespace platform

namespace platform {

StoredSerial SerialFromFileText(std::string_view text, std::uint32_t& serial) {
    if (text.empty()) return StoredSerial::None;
    // Index 7 means exactly eight characters stand before the trailing line ends.
    if (text.find_last_not_of("\r\n") != 7) return StoredSerial::Damaged;
    std::uint32_t value = 0;
    for (char c : text.substr(0, 8)) {
        int digit = DigitValue(c, 16);
        if (digit < 0) return StoredSerial::Damaged;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    serial = value;
    return StoredSerial::Known;
}

}  // namespace platform
