/*
 * Gives each run an evenly spaced range of 32-bit values within one residue class, working in 64
 * bits so that passing the top shows before the result is narrowed.
 */
#include "poster/serials.h"

#include <algorithm>

namespace poster {

namespace {

constexpr std::uint64_t Top = 0xFFFFFFFFu;

// The lowest value of the lane at or above value, never 0.
std::uint64_t InLane(std::uint64_t value, std::uint32_t lane) {
    value = std::max<std::uint64_t>(value, 1);
    // For 130 in lane 5, 130 % 64 is 2, so 3 is added, giving 133. Adding SerialLanes first keeps
    // the unsigned difference from wrapping.
    return value + (lane + SerialLanes - value % SerialLanes) % SerialLanes;
}

}  // namespace

std::uint32_t UserLane(std::uint32_t userId) { return 1 + userId % (SerialLanes - 1); }

SerialRun TakeSerials(std::optional<std::uint32_t> above, std::uint64_t clock, std::uint32_t lane, std::size_t count) {
    lane %= SerialLanes;
    std::uint64_t span = std::uint64_t{SerialLanes} * (count == 0 ? 0 : count - 1);
    std::uint64_t next = InLane(std::max<std::uint64_t>(clock, above ? std::uint64_t{*above} + 1 : 0), lane);
    SerialRun run;
    if (next + span > Top) {
        run.restarted = true;
        next = InLane(clock, lane);
        if (next + span > Top) next = InLane(1, lane);
    }
    run.first = static_cast<std::uint32_t>(next);
    run.last = static_cast<std::uint32_t>(next + span);
    return run;
}

}  // namespace poster
