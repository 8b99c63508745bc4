// The text page found as DOS finds it, in colour, in mode 7 and inside a
// DESQview window; saving and restoring it; the double frame.
#include "platform/console/console.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"
#include "tests/support/scripted_console.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace screen;
using testing_support::ScriptedConsole;
using Interrupt = ScriptedConsole::Interrupt;

// Each request is an interrupt number and the AX value passed with it, compared as a whole list,
// so an extra, missing or reordered request fails. Only the DESQview case goes on to ask for the
// buffer's address, and the answer replaces the segment that the video mode would give.
TEST(FindVideoBuffer, RequestsInTheirOrderAndTheAnswer) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool desqview;
        std::uint16_t segment, offset;
        std::vector<Interrupt> requests;
    } cases[] = {
        {"colour", 3, false, 0xB800, 0, {{0x10, 0x0F00}, {0x21, 0x2B01}}},
        {"monochrome", 7, false, 0xB000, 0, {{0x10, 0x0F00}, {0x21, 0x2B01}}},
        {"DESQview", 3, true, 0x1234, 0x0010, {{0x10, 0x0F00}, {0x21, 0x2B01}, {0x10, 0xFE00}}},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        console.videoMode = c.mode;
        console.desqview = c.desqview;
        FindVideoBuffer();
        EXPECT_EQ(VideoSeg, c.segment) << c.name;
        EXPECT_EQ(VideoOfs, c.offset) << c.name;
        EXPECT_EQ(console.interrupts, c.requests) << c.name;
        // ScreenPtr is the memory really read and written, while VideoSeg and VideoOfs only hold
        // the DOS address.
        EXPECT_EQ(ScreenPtr, c.desqview ? console.desqviewMemory.data() : platform::TextPage()) << c.name;
    }
}

TEST(SaveScreen, BlockCopiesOfThePageWithOneSlot) {
    ScriptedConsole console;
    platform::ClrScr();
    platform::Write("first");
    SaveScreen();
    platform::GotoXY(1, 1);
    platform::Write("second");
    // Overwrites the first save, so the restore below must bring back "second".
    SaveScreen();
    platform::GotoXY(1, 1);
    platform::TextBackground(platform::Blue);
    platform::ClrScr();
    RestoreScreen();
    EXPECT_EQ(ScriptedConsole::RowText(1, 1, 6), "second");
    // The page was cleared on blue after the save; 0x07 shows that attributes come back along with
    // the characters.
    EXPECT_EQ(ScriptedConsole::AttrAt(1, 1), 0x07);
    EXPECT_EQ(std::memcmp(SavedScreen.data(), platform::TextPage(), platform::TextPageBytes), 0);
}

TEST(SaveScreen, InsideDesqviewTheWindowBufferIsCopied) {
    ScriptedConsole console;
    console.desqview = true;
    console.desqviewMemory.fill(0x41);
    SaveScreen();
    EXPECT_EQ(SavedScreen[0], 0x41);
    // Altering the saved copy proves that the restore writes from SavedScreen into the window's
    // buffer.
    SavedScreen[0] = 0x42;
    RestoreScreen();
    EXPECT_EQ(console.desqviewMemory[0], 0x42);
}

TEST(DrawDoubleBox, FrameAroundOneCellAndTheCursorInside) {
    ScriptedConsole console;
    platform::ClrScr();
    platform::GotoXY(2, 2);
    platform::Write("*");
    DrawDoubleBox(1, 1, 3, 3);
    EXPECT_EQ(ScriptedConsole::RowText(1, 1, 3), "\xC9\xCD\xBB");
    EXPECT_EQ(ScriptedConsole::RowText(2, 1, 3), "\xBA*\xBA");
    EXPECT_EQ(ScriptedConsole::RowText(3, 1, 3), "\xC8\xCD\xBC");
    // Writing the star left the cursor in column 3, so column 2 is the box's own doing.
    EXPECT_EQ(platform::CursorColumn(), 2);
    EXPECT_EQ(platform::CursorRow(), 2);
}

TEST(ScreenUnit, ClearEditBufferAndBeep) {
    for (EditLine& line : EditBuffer) line = "x";
    ClearEditBuffer();
    for (const EditLine& line : EditBuffer) EXPECT_TRUE(line.empty());
    ScriptedConsole console;
    Beep();
    // Silence has to come last, since a PC speaker tone sounds until it is switched off.
    EXPECT_EQ(console.sounds, (std::vector<std::string>{"tone 220", "wait 100", "silence"}));
}
