// The serials a run takes at the edges of its lane: the top of each lane,
// the restart below it, a clock at 0, and what a stored file reads as.
#include "platform/text/number_text.h"
#include "poster/serials.h"

#include <gtest/gtest.h>

using namespace poster;

// Checks how a run of serials is chosen, how user numbers map to lanes and how the text of a
// stored serial is read, each through a table of cases. The lanes interleave: the low six bits of
// a serial are its lane, so the values of a run lie 64 apart. The stored serial is an exclusive
// lower bound, while the clock is an inclusive one: 0x7fffff41 in lane 1 leads to 0x7fffff81, but
// clock 0x69000000 in lane 0 gives 0x69000000 itself.
TEST(SerialLanes, EachRunTakesTheNextValuesOfItsLaneUpToTheTop) {
    struct Case {
        const char* name;
        // Without a stored serial the clock alone sets the start, and that does not count as a
        // restart.
        std::optional<std::uint32_t> above;
        std::uint64_t clock;
        std::uint32_t lane;
        // A run is never split at the top: above 0xffffff80 lane 5 has only 0xffffff85 and
        // 0xffffffc5 left, so a count of 4 moves whole to 0x69000005 through 0x690000c5. A count
        // of 0 is served as 1.
        std::size_t count;
        SerialRun run;  // first, last, restarted
    } cases[] = {
        {"the clock, into the lane", std::nullopt, 0x27850e95, 1, 2, {0x27850ec1, 0x27850f01, false}},
        {"above the stored one", 0x7fffff10, 0x27850e95, 0, 1, {0x7fffff40, 0x7fffff40, false}},
        {"the stored one of the lane itself", 0x7fffff41, 0x27850e95, 1, 1, {0x7fffff81, 0x7fffff81, false}},
        {"the last of lane 63 is FFFFFFFF", 0xffffff7f, 0x69000000, 63, 2, {0xffffffbf, 0xffffffff, false}},
        {"past the top of lane 0: from the clock", 0xffffffc0, 0x69000000, 0, 1, {0x69000000, 0x69000000, true}},
        {"a run that would pass the top starts again", 0xffffff80, 0x69000001, 5, 4, {0x69000005, 0x690000c5, true}},
        {"the clock itself at the top: the lane's lowest", 0xfffffff0, 0xfffffff0, 0, 1, {64, 64, true}},
        {"a clock at 0 never gives serial 0", std::nullopt, 0, 0, 1, {64, 64, false}},
        {"no message still takes one", std::nullopt, 0x27850e95, 15, 0, {0x27850ecf, 0x27850ecf, false}},
    };
    for (const Case& c : cases) {
        SerialRun run = TakeSerials(c.above, c.clock, c.lane, c.count);
        EXPECT_EQ(run.first, c.run.first) << c.name;
        EXPECT_EQ(run.last, c.run.last) << c.name;
        EXPECT_EQ(run.restarted, c.run.restarted) << c.name;
    }
}

TEST(SerialLanes, UsersTakeLanesOneToSixtyThreeAndTheSharedFileLaneZero) {
    EXPECT_EQ(SharedLane, 0u);
    // The lane is the remainder by 63, plus 1, which keeps users off lane 0: 1000 is 15 * 63 + 55,
    // so lane 56. Users 0 and 63 share lane 1.
    for (auto [uid, lane] : {std::pair{0u, 1u}, {62u, 63u}, {63u, 1u}, {1000u, 56u}, {65534u, 15u}, {0xffffffffu, 4u}})
        EXPECT_EQ(UserLane(uid), lane) << uid;
}

TEST(SerialLanes, AStoredFileIsEightHexDigitsAndLineEnds) {
    struct Case {
        const char* text;
        platform::StoredSerial stored;
        std::uint32_t serial;
    } cases[] = {
        {"6b2a61a4\r\n", platform::StoredSerial::Known, 0x6b2a61a4},
        {"7FFFFF10", platform::StoredSerial::Known, 0x7fffff10},
        {"00000001\n\r\n", platform::StoredSerial::Known, 1},
        {"", platform::StoredSerial::None, 0},
        {"\r\n", platform::StoredSerial::Damaged, 0},
        {"1234567\r\n", platform::StoredSerial::Damaged, 0},
        {"123456789\r\n", platform::StoredSerial::Damaged, 0},
        {"0000000g\r\n", platform::StoredSerial::Damaged, 0},
        {" 0000001\r\n", platform::StoredSerial::Damaged, 0},
        {"00000001\r\nx", platform::StoredSerial::Damaged, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a value read by the case before cannot show up in a Damaged or
        // None one, where 0 is expected.
        std::uint32_t serial = 0;
        EXPECT_EQ(platform::SerialFromFileText(c.text, serial), c.stored) << c.text;
        EXPECT_EQ(serial, c.serial) << c.text;
    }
}
