#include "poster/move_record.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace poster;

namespace {

// A record of one pair whose ticket was changed at the given time.
std::string RecordWithTime(std::int64_t changed) {
    MoveRecord record;
    record.temporaryPacket = "/in/.quillox-1-a.pkt";
    record.owedPacket = "/in/.quillox-1-b.pkt";
    record.from = "/tic";
    record.to = "/done";
    OwedMove move;
    move.TicketName = "NEWS.TIC";
    move.Ticket.known = true;
    move.Ticket.device = 2049;
    move.Ticket.inode = 131;
    move.Ticket.changed = changed;
    record.moves.push_back(move);
    return RecordText(record);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// What one run writes, the next reads back: a text that parses, written
// again, parses to a record of that very text.
TEST(MoveRecordText, ParsedTextsReadBackTheSame) {
    const std::string largest = RecordWithTime(std::numeric_limits<std::int64_t>::max());
    struct Case {
        const char* what;
        std::string text;
        bool whole;
    } cases[] = {
        {"a time of today", RecordWithTime(1700000000123456789), true},
        {"the largest time", largest, true},
        // A time past the largest is no time of a file: not read as one
        // that would be written back as another.
        {"a time past the largest", Replaced(largest, "9223372036854775807", "9223372036854775808"), false},
        {"nineteen digits past the largest", Replaced(largest, "9223372036854775807", "9700000000123456789"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveRecord first;
        ASSERT_EQ(ParseRecord(c.text, first), c.whole);
        if (!c.whole) continue;
        std::string written = RecordText(first);
        MoveRecord second;
        ASSERT_TRUE(ParseRecord(written, second));
        EXPECT_EQ(RecordText(second), written);
    }
}
