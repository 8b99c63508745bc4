// The lanes of the MSGID serials as the README gives them: the low six bits
// of a serial, 0 for the file of --sequence, 1 + uid % 63 for a user's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace testing_support {

constexpr unsigned SharedSerialLane = 0;

inline unsigned OwnSerialLane(unsigned uid = geteuid()) { return 1 + uid % 63; }

// The lowest serial of a lane at or above value, as eight hex digits.
inline std::string SerialInLane(std::uint64_t value, unsigned lane) {
    char text[16];
    std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(value + (lane + 64 - value % 64) % 64));
    return text;
}

}  // namespace testing_support
