// The arithmetic of the MSGID serials: which of the 32-bit values a run
// may take, so that no serial of an origin address repeats whichever user
// posts for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace poster {

// The low six bits of a serial are its lane: every serial a run takes lies
// in one lane, so two runs in different lanes never share a serial, whatever
// their sequence files hold. Lane 0 is that of a sequence file that users
// share (--sequence); a user's own file takes lane 1 + uid % 63.
constexpr std::uint32_t SerialLanes = 64;
constexpr std::uint32_t SharedLane = 0;
std::uint32_t UserLane(std::uint32_t userId);

// The serials of one run: first, first + 64, ... last, all in its lane.
struct SerialRun {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool restarted = false;  // the lane's top was reached: they start again low
};

// The serials of count messages (at least one is taken, a few thousand at
// most): the first is the
// lowest value of the lane above above (the last serial known to be used)
// and not below the clock, so that a lost file brings no old serials back.
// Past FFFFFFFF they start again from the clock, or from the lane's lowest
// value (never 0) should the clock itself be that far.
SerialRun TakeSerials(std::optional<std::uint32_t> above, std::uint64_t clock, std::uint32_t lane, std::size_t count);

}  // namespace poster
