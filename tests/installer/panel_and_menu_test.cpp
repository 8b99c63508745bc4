// The prompt panel, the yes/no wait, the main menu and the closing box, as
// the page shows them.
#include "installer/images.h"
#include "installer/installer_run.h"
#include "installer/prompt_panel.h"
#include "platform/console/console.h"
#include "screen/screen.h"
#include "tests/support/key_script.h"
#include "tests/support/panel_watch.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_support.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace installer;
using testing_support::KeyScript;
using testing_support::PressKeys;
using testing_support::ScriptedConsole;

namespace {

// What one refused key adds to the console's sound list: a tone, a wait and the end of the tone.
// The tests count refusals by comparing whole lists, so a change in pitch or length fails them
// too.
const std::vector<std::string> kRefusal = {"tone 440", "wait 200", "silence"};

// The sound list after n refusals in a row. Times(kRefusal, 3) has 9 entries and Times(kRefusal,
// 0) is empty, which is how a case states that no key was refused.
std::vector<std::string> Times(const std::vector<std::string>& sound, int n) {
    std::vector<std::string> all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), sound.begin(), sound.end());
    return all;
}

}  // namespace

TEST(PromptPanel, StandardGeometryColoursAndShadow) {
    ScriptedConsole console;
    // Fills the page with a known pattern first, so that the cells just outside the panel and its
    // shadow can be checked as still DBh in 08h.
    std::memcpy(platform::TextPage(), MenuBackground.data(), platform::TextPageBytes);
    screen::ClearEditBuffer();
    // Given in small letters on purpose: the panel has to turn the buffer itself into capitals,
    // not just the drawn field.
    screen::EditBuffer[0] = "c:\\fd\\in\\";
    // The panel spans columns 10 to 69, which leaves 58 inside the frame. 50 characters leave (58
    // - 50) / 2 = 4 blanks, so the text runs from column 15 to 64.
    PanelText = std::string(50, 'm');
    ShowMessagePanel();
    struct Cell {
        int column, row;
        unsigned char ch, attr;
    } cells[] = {
        {10, 10, 0xDA, 0x1B},
        {11, 10, 0xC4, 0x1B},
        {69, 10, 0xBF, 0x1B},
        {10, 11, 0xB3, 0x1B},
        {69, 11, 0xB3, 0x1B},
        {10, 12, 0xC3, 0x1B},
        {40, 12, 0xC4, 0x1B},
        {69, 12, 0xB4, 0x1B},
        {10, 14, 0xC0, 0x1B},
        {69, 14, 0xD9, 0x1B},
        {11, 13, ' ', 0x1B},
        {68, 13, ' ', 0x1B},
        // the message: 4 blanks, then 50 characters from column 15
        {11, 11, ' ', 0x1E},
        {14, 11, ' ', 0x1E},
        {15, 11, 'm', 0x1E},
        {64, 11, 'm', 0x1E},
        {65, 11, ' ', 0x1B},
        // the field, in capitals, white on black
        {12, 13, 'C', 0x0F},
        {20, 13, '\\', 0x0F},
        {21, 13, ' ', 0x0F},
        {67, 13, ' ', 0x0F},
        // the shadow: row 15 from column 11 to 71, columns 70 and 71 of rows 11 to 14
        {10, 15, 0xDB, 0x08},
        {11, 15, ' ', 0x0F},
        {71, 15, ' ', 0x0F},
        {72, 15, 0xDB, 0x08},
        {70, 10, 0xDB, 0x08},
        {70, 11, ' ', 0x0F},
        {71, 14, ' ', 0x0F},
        {72, 14, 0xDB, 0x08},
    };
    for (const Cell& c : cells) {
        EXPECT_EQ(ScriptedConsole::CharAt(c.column, c.row), c.ch) << c.column << "," << c.row;
        EXPECT_EQ(ScriptedConsole::AttrAt(c.column, c.row), c.attr) << c.column << "," << c.row;
    }
    EXPECT_EQ(screen::EditBuffer[0].str(), "C:\\FD\\IN\\");
    // Showing a panel leaves the field for display only, with the cursor hidden but already
    // standing on the field's first cell.
    EXPECT_TRUE(screen::DisplayOnly);
    EXPECT_FALSE(platform::CursorVisible());
    EXPECT_EQ(platform::CursorColumn(), 12);
    EXPECT_EQ(platform::CursorRow(), 13);
    EXPECT_EQ(platform::TextAttr(), 0x0F);  // white on black afterwards
    EXPECT_EQ(console.KeysLeft(), 0u);
}

// The blanks are half the free width inside the frame, rounded down and not below zero. For
// columns 10 to 69 the width is 58: length 55 gives 3 / 2 = 1, length 57 gives 0, and length 70 is
// passed on uncut.
TEST(PromptPanel, CenterTextWidths) {
    struct Case {
        std::size_t length;
        std::size_t blanks;
    } cases[] = {{50, 4}, {55, 1}, {56, 1}, {57, 0}, {58, 0}, {70, 0}, {0, 29}};
    for (const Case& c : cases) {
        std::string message(c.length, 'x');
        // Blanks are added on the left only, so the result ends with the message.
        EXPECT_EQ(CenterText(10, 69, message).str(), std::string(c.blanks, ' ') + message) << c.length;
    }
    ScriptedConsole console;
    PanelText = "";
    ShowMessagePanel();
    EXPECT_EQ(ScriptedConsole::RowText(11, 11, 68), std::string(58, ' '));
    // A message longer than the panel runs over its frame; the shadow,
    // drawn after it, covers columns 70 and 71.
    PanelText = std::string(62, 'y');
    // 62 characters from column 11 reach column 72. The shadow then blanks 70 and 71, which leaves
    // 59 letters, two blanks and one last letter.
    ShowMessagePanel();
    EXPECT_EQ(ScriptedConsole::RowText(11, 11, 72), std::string(59, 'y') + "  y");
}

TEST(PromptPanel, WaitYesNoCodeByCode) {
    struct Case {
        const char* keys;
        unsigned char answer;
        int refusals;
    } cases[] = {
        {"y", 'Y', 0},         {"n", 'N', 0}, {"Y", 'Y', 0}, {"{Enter}{Esc}5n", 'N', 3},
        {"{ShiftF6}", 'Y', 1},  // 0 is refused, then the code of Y
        {"{F1}y", 'Y', 2},      // 0, then 59 (";")
    };
    for (const Case& c : cases) {
        // A new console for each case, so that its sounds and keys start empty.
        ScriptedConsole console;
        PressKeys(console, c.keys);
        WaitYesNo();
        // The answer is left in EditKey as a capital, whichever case was typed.
        EXPECT_EQ(screen::EditKey, c.answer) << c.keys;
        EXPECT_EQ(console.sounds, Times(kRefusal, c.refusals)) << c.keys;
        EXPECT_EQ(console.KeysLeft(), 0u) << c.keys;
    }
}

TEST(PromptPanel, CursorShapes) {
    ScriptedConsole console;
    HideCursor();
    EXPECT_FALSE(platform::CursorVisible());
    ShowCursor();
    EXPECT_TRUE(platform::CursorVisible());
    // AX = 0100h is function 01h of the BIOS video interrupt, which sets the cursor's shape.
    EXPECT_EQ(console.interrupts.back().ax, 0x0100);
}

// An extended key is read as two codes and so costs two refusals. In "x{Up}0 1" the refused codes
// are x, 0, the scan code of Up, "0" and the blank, five in all.
TEST(MainMenu, RefusedKeysSoundAndTheChoiceIsEchoed) {
    struct Case {
        const char* keys;
        unsigned char choice;
        int refusals;
    } cases[] = {{"3", '3', 0}, {"a{Enter}{Esc}2", '2', 3}, {"{F1}1", '1', 2}, {"x{Up}0 1", '1', 5}};
    for (const Case& c : cases) {
        ScriptedConsole console;
        std::memcpy(platform::TextPage(), MenuBackground.data(), platform::TextPageBytes);
        PressKeys(console, c.keys);
        bool sawMenu = false;
        console.beforeKey = [&] {
            // The hook runs before each key, but the page needs checking only once per case.
            if (sawMenu) return;
            sawMenu = true;
            EXPECT_EQ(ScriptedConsole::RowText(18, 26, 53), " Please Select 1, 2 or 3  ? ");
            EXPECT_EQ(ScriptedConsole::RowText(11, 16, 59), " (1) --  First time installation of Quillox.");
            EXPECT_EQ(ScriptedConsole::AttrAt(16, 11), 0x1E);
            // Opposite corners of the menu's frame: columns 12 to 69, rows 9 to 20.
            EXPECT_EQ(ScriptedConsole::CharAt(12, 9), 0xDA);
            EXPECT_EQ(ScriptedConsole::CharAt(69, 20), 0xD9);
            EXPECT_EQ(ScriptedConsole::AttrAt(11, 15), 0x1F);  // the blue margin
            EXPECT_EQ(ScriptedConsole::AttrAt(13, 21), 0x0F);  // the shadow
            EXPECT_EQ(ScriptedConsole::AttrAt(72, 10), 0x0F);
            // The answer is echoed where the cursor stands: column 54 of row 18.
            EXPECT_EQ(platform::CursorColumn(), 54);
            EXPECT_EQ(platform::CursorRow(), 18);
            EXPECT_TRUE(platform::CursorVisible());
        };
        EXPECT_EQ(MainMenu(), c.choice) << c.keys;
        // Without this, a menu that read no key would skip all the checks in the hook unnoticed.
        EXPECT_TRUE(sawMenu);
        EXPECT_EQ(console.sounds, Times(kRefusal, c.refusals)) << c.keys;
        // The background is put back at once.
        EXPECT_EQ(std::memcmp(platform::TextPage(), MenuBackground.data(), platform::TextPageBytes), 0) << c.keys;
    }
}

TEST(RunInstaller, ExitLeavesOnlyTheClosingBox) {
    testing_support::TempDir dir;
    testing_support::InDirectory here(dir.path());
    ScriptedConsole console;
    console.Type("x3");
    RunInstaller();
    // Each string is 60 bytes, for columns 11 to 70, in the page's own code page 437 and not in
    // UTF-8.
    std::vector<std::string> box = {
        "\xC9" + std::string(58, '\xCD') + "\xBB",
        "\xBA" + std::string(58, ' ') + "\xBA",
        "\xBA Quillox's installation program has sucessfully completed \xBA",
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ScriptedConsole::RowText(3 + i, 11, 70), box[i]);
    EXPECT_EQ(ScriptedConsole::CharAt(11, 6), 0xBA);
    EXPECT_EQ(ScriptedConsole::CharAt(70, 6), 0xBA);
    EXPECT_EQ(ScriptedConsole::RowText(8, 11, 70), "\xC7" + std::string(58, '\xC4') + "\xB6");
    EXPECT_EQ(ScriptedConsole::RowText(10), std::string(80, ' '));
    EXPECT_EQ(ScriptedConsole::RowText(12, 11, 70), "\xC8" + std::string(58, '\xCD') + "\xBC");
    for (int row : {1, 2, 13, 14, 25}) EXPECT_EQ(ScriptedConsole::RowText(row), std::string(80, ' ')) << row;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) ASSERT_EQ(ScriptedConsole::AttrAt(column, row), 0x07);
    EXPECT_EQ(platform::CursorColumn(), 1);
    EXPECT_EQ(platform::CursorRow(), 14);
    EXPECT_TRUE(platform::CursorVisible());
    // Leaving through the menu writes no configuration.
    EXPECT_FALSE(std::filesystem::exists(dir / "quillox.cfg"));
}

TEST(RunInstaller, AnExtendedKeyOnTheWelcomeScreenReachesTheMenu) {
    testing_support::TempDir dir;
    testing_support::InDirectory here(dir.path());
    ScriptedConsole console;
    // The welcome screen takes one code only, the 0 of F1. The scan code stays queued and becomes
    // the menu's first key.
    PressKeys(console, "{F1}3");
    RunInstaller();
    EXPECT_EQ(console.sounds, kRefusal);  // the scan code 59 is refused by the menu
}
