/*
 * Checks small value types and conversions: text of bounded length, numbers read from text, DOS
 * dates and times, and node addresses. The table tests hold accepted and refused input side by
 * side, and where a function writes through a reference, the variable first gets a known value. No
 * test depends on another.
 */
#include "platform/dos/dos_clock.h"
#include "platform/text/node_address.h"
#include "platform/text/number_text.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace platform;

// What does not fit is cut from the end, without an error. "abc" plus "defg" in five places gives
// "abcde", the X inserted in front pushes out the e, and erase(1, 2) then removes a and b,
// counting from 0.
TEST(Text, KeepsItsFirstCharacters) {
    Text<7> size = "10000000";
    EXPECT_EQ(size.view(), "1000000");
    Text<5> t = "abc";
    t += "defg";
    EXPECT_EQ(t.view(), "abcde");
    Text<3> high = "\xC9\xCD\xBB";
    EXPECT_GT(high[0], 127);  // bytes above 127 stay positive
    t.insert(0, 'X');
    EXPECT_EQ(t.view(), "Xabcd");
    t.erase(1, 2);
    EXPECT_EQ(t.view(), "Xcd");
}

// The installer's edit lines (80 characters) and the poster's short texts.
TEST(UpCaseStr, OnlyLettersAToZChange) {
    struct Case {
        const char* text;
        const char* upper;
    } cases[] = {
        {"abc XYZ 09 \x84\xE1!", "ABC XYZ 09 \x84\xE1!"},
        {"c:\\fd\\in 9 \x81", "C:\\FD\\IN 9 \x81"},
        {"`az{ @AZ[", "`AZ{ @AZ["},  // the codes just outside a..z stay
        {"", ""},
    };
    for (const Case& c : cases) {
        // Each row runs at two capacities, because the result must not depend on the room in the
        // Text.
        EXPECT_EQ(UpCaseStr(Text<20>(c.text)).view(), c.upper) << c.text;
        EXPECT_EQ(UpCaseStr(Text<80>(c.text)).view(), c.upper) << c.text;
    }
}

// Leading blanks are skipped but a trailing one is refused. Hex after "$" may fill all 32 bits, so
// $ffffffff is -1, while the decimal 2147483648 is one too many and fails.
TEST(NumberFromText, DecimalHexSignsAndFailures) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {
        {"123", true, 123},       {"  45", true, 45},      {"+7", true, 7},        {"-3", true, -3},
        {"$1F", true, 31},        {"$ffffffff", true, -1}, {"65534", true, 65534}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"", false, 0},          {" ", false, 0},        {"45 ", false, 0},
        {"45.6", false, 0},       {"-", false, 0},         {"$", false, 0},        {"1x", false, 0},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a success that leaves the variable unwritten is noticed.
        std::int32_t value = 99;
        EXPECT_EQ(NumberFromText(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(AddMinutes, CarriesThroughHourDayMonthAndYear) {
    struct Case {
        DosDate date;
        DosTime time;
        unsigned minutes;
        // The fourth number is the day of the week and moves with the date: Saturday, 6, is
        // followed by Sunday, 0.
        DosDate wantDate;
        std::uint16_t wantHour, wantMinute;
    } cases[] = {
        {{1991, 1, 5, 6}, {14, 37, 0, 0}, 1, {1991, 1, 5, 6}, 14, 38},
        {{1991, 1, 5, 6}, {14, 58, 0, 0}, 3, {1991, 1, 5, 6}, 15, 1},
        {{1991, 1, 5, 6}, {23, 59, 0, 0}, 1, {1991, 1, 6, 0}, 0, 0},
        {{2024, 2, 28, 3}, {23, 30, 0, 0}, 45, {2024, 2, 29, 4}, 0, 15},
        {{2023, 2, 28, 2}, {23, 30, 0, 0}, 45, {2023, 3, 1, 3}, 0, 15},
        {{2023, 12, 31, 0}, {23, 59, 0, 0}, 25, {2024, 1, 1, 1}, 0, 24},
        {{2023, 4, 30, 0}, {22, 0, 0, 0}, 250, {2023, 5, 1, 1}, 2, 10},
    };
    for (const Case& c : cases) {
        DosDate date = c.date;
        DosTime time = c.time;
        // Changes both arguments in place, hence the copies. 22:00 plus 250 minutes is 26:10, so
        // April 30 becomes May 1, 02:10.
        AddMinutes(date, time, c.minutes);
        EXPECT_EQ(date, c.wantDate);
        EXPECT_EQ(time.hour, c.wantHour);
        EXPECT_EQ(time.minute, c.wantMinute);
    }
}

TEST(PackedStamp, DosFormat) {
    EXPECT_EQ(PackDosDate({1991, 1, 5, 6}), (1991 - 1980) * 512 + 1 * 32 + 5);
    // Seconds are stored in units of two, so 9 becomes 4 and the odd second is lost.
    EXPECT_EQ(PackDosTime({14, 37, 9, 0}), 14 * 2048 + 37 * 32 + 4);
}

TEST(NodeAddressText, FiveDimensionalFormsAndRefusals) {
    struct Case {
        const char* text;
        bool ok;
        NodeAddress want;
    } cases[] = {
        {"2:250/10", true, {2, 250, 10, 0, ""}},
        {"250/10", true, {0, 250, 10, 0, ""}},
        {"2:5020/1234.567@fidonet", true, {2, 5020, 1234, 567, "fidonet"}},
        {"1: 234/ 567", true, {1, 234, 567, 0, ""}},
        {"  2:250/10.5  ", true, {2, 250, 10, 5, ""}},
        {"2:250/10 ", true, {2, 250, 10, 0, ""}},
        {"2:$FA/1", true, {2, 250, 1, 0, ""}},
        {"2:250/0", true, {2, 250, 0, 0, ""}},
        {"", false, {}},
        {"2:250", false, {}},
        {"2:250/", false, {}},
        {"2:250/10.", false, {}},
        {"2:250/10@", false, {}},
        {"2:250/10@fido net", false, {}},
        {"2:250/65536", false, {}},
        {"2:-1/10", false, {}},
        {"a:b/c", false, {}},
        {"2:250/10x", false, {}},
    };
    for (const Case& c : cases) {
        // Filled with values no row expects, so a missing zone, point or domain must be cleared on
        // success: "250/10" gives zone 0, not 9.
        NodeAddress address{9, 9, 9, 9, "kept"};
        EXPECT_EQ(ParseNodeAddress(c.text, address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.want) << c.text;
        } else {
            // A refused text must leave the address untouched. The extra parentheses keep the
            // commas inside the braces from splitting the macro's arguments.
            EXPECT_EQ(address, (NodeAddress{9, 9, 9, 9, "kept"})) << c.text;
        }
    }
    // The domain is not written, so it does not survive formatting and reading back. A zero point
    // is left out too, but a zero zone is shown.
    EXPECT_EQ(FormatNodeAddress({2, 5020, 1234, 567, "fidonet"}), "2:5020/1234.567");
    EXPECT_EQ(FormatNodeAddress({0, 250, 10, 0, ""}), "0:250/10");
}
