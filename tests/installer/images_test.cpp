// Both screen images cell by cell against pictures of the two screens, and
// shown whole in the text page.
#include "installer/images.h"
#include "installer/installer_run.h"
#include "platform/console/console.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_support.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace installer;
using testing_support::ScriptedConsole;

namespace {

// A row of a screen as it looks: its 80 characters (code page 437 drawn in
// Unicode), and below them one letter per cell for the cell's attribute.
struct PictureRow {
    // Held as UTF-8, where each frame or block character takes three bytes, so the string is
    // longer than 80 bytes. A cell can't be picked out by its column here, and rows are compared
    // as whole strings.
    const char* characters;
    // One ASCII letter per cell, so index c is column c + 1 of the row. It has to be exactly 80
    // letters long, because AttributesOf returns 80 of them.
    const char* attributes;
};

// The attributes as letters for their foreground (dark Grey, light Blue,
// Yellow, light green (L), White): lower case on black, upper case on blue.
const std::map<std::uint8_t, char> kAttributeLetters = {
    {0x08, 'g'}, {0x09, 'b'}, {0x0E, 'y'}, {0x18, 'G'}, {0x19, 'B'}, {0x1A, 'L'}, {0x1E, 'Y'}, {0x1F, 'W'},
};

// Code page 437 bytes of the blocks and frame lines in the pictures, each with the text that draws
// it. A picture that uses another graphic character needs an entry here first, or CharactersOf
// draws that cell as "?" and the row can't match.
const std::map<std::uint8_t, const char*> kGlyphs = {
    {0xDB, "█"}, {0xDF, "▀"}, {0xDC, "▄"}, {0xCD, "═"}, {0xBA, "║"}, {0xC9, "╔"},
    {0xBB, "╗"}, {0xC8, "╚"}, {0xBC, "╝"}, {0xC7, "╟"}, {0xB6, "╢"}, {0xC4, "─"},
};

// Rows 1 to 4, the same in both images.
const PictureRow kTitleBlock[] = {
    {"██████████████▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀██████████████",
     "bbbbbbbbbbbbbbBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBbbbbbbbbbbbbbb"},  // 1
    {"██████████████            Quillox  V 1.3  Installation            ▀█████████████",
     "bbbbbbbbbbbbbbBBBBBBBBBBBBWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWbbbbbbbbbbbbbb"},  // 2
    {"██████████████            ════════════════════════════             █████████████",
     "bbbbbbbbbbbbbbBBBBBBBBBBBBWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWybbbbbbbbbbbbb"},  // 3
    {"████████████████▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█████████████",
     "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},  // 4
};

// The welcome screen below the title block. Entry i is row i + 5, so entry 0 is row 5 and entry 20
// is row 25. ExpectPicture takes an array of exactly 21 rows, so adding or dropping one here stops
// the build. The blank "y" cells to the right of the box and below it are its shadow: a blank on
// black shows as black whatever its foreground is.
const PictureRow kWelcomeRows[] = {
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 5
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 6
    {"██████████████ ╔════════════════════════════════════════════════╗ ██████████████",
     "ggggggggggggggGWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWgggggggggggggg"},  // 7
    {"██████████████ ║  Welcome to Quillox's installation program,    ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 8
    {"██████████████ ║  this program will help you to initially setup ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 9
    {"██████████████ ║  quillox and subsequently it will let you re-  ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 10
    {"██████████████ ║  configure quillox 1.3.  Quillox also use a    ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 11
    {"██████████████ ║  new exclusion file call nopost.ctl to exclude ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 12
    {"██████████████ ║  specific areas, see docs for more details.    ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 13
    {"██████████████ ║                          - The Quillox team -  ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 14
    {"██████████████ ╟────────────────────────────────────────────────╢   ████████████",
     "ggggggggggggggGWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWyygggggggggggg"},  // 15
    {"██████████████ ║   Quillox announces the files your node gets   ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 16
    {"██████████████ ║   through file echoes, one message per area.   ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 17
    {"██████████████ ║   Press F5 in any question to shell to DOS,    ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 18
    {"██████████████ ║        and type EXIT to come back here.        ║   ████████████",
     "ggggggggggggggGWYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYWWyygggggggggggg"},  // 19
    {"██████████████ ╚════════════════════════════════════════════════╝   ████████████",
     "ggggggggggggggGWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWyygggggggggggg"},  // 20
    {"█████████████████                                                   ████████████",
     "gggggggggggggggggyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyygggggggggggg"},  // 21
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 22
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 23
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 24
    {"                            Press Any Key to Continue                           ",
     "GGGGGGGGGGGGGGGGGGGGGGGGGGGGLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},  // 25
};

// The background that the main menu is drawn over, in the same layout as kWelcomeRows. Rows 5 to
// 24 are solid dark grey blocks and only row 25 has text. The menu box itself is not part of the
// image, so it is missing here too.
const PictureRow kMenuRows[] = {
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 5
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 6
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 7
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 8
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 9
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 10
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 11
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 12
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 13
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 14
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 15
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 16
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 17
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 18
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 19
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 20
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 21
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 22
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 23
    {"████████████████████████████████████████████████████████████████████████████████",
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},  // 24
    {"                             Press F5 to Shell to DOS                           ",
     "GGGGGGGGGGGGGGGGGGGGGGGGGGGGGLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL"},  // 25
};

// A cell is its character byte followed by its attribute byte. A row is therefore 160 bytes and
// the 25 rows are 4000.
const int kCellBytes = 2, kRowBytes = 80 * kCellBytes;

// Row r (from 1) of a text page drawn as a picture row; a code that no
// picture uses shows as "?".
std::string CharactersOf(const std::uint8_t* page, int r) {
    std::string drawn;
    for (int c = 0; c < 80; ++c) {
        // r counts from 1 but c from 0, so only the row is reduced by one. Row 2, c = 3 gives 1 *
        // 160 + 3 * 2 = 166.
        std::uint8_t ch = page[(r - 1) * kRowBytes + c * kCellBytes];
        auto glyph = kGlyphs.find(ch);
        if (glyph != kGlyphs.end()) {
            // The glyph is a string of several bytes, all appended, so that one cell still becomes
            // one visible character.
            drawn += glyph->second;
        } else {
            // Codes 20h to 7Eh stand for themselves. Code 0 is outside that range, so a cell left
            // at zero is drawn as "?" and fails against the blank in the picture, although the two
            // look the same on a screen.
            drawn += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
        }
    }
    return drawn;
}

// The counterpart of CharactersOf for colours: the same walk over the row, but reading the second
// byte of each cell. The result is always 80 letters.
std::string AttributesOf(const std::uint8_t* page, int r) {
    std::string letters;
    for (int c = 0; c < 80; ++c) {
        // The + 1 steps from the character to its attribute. For row 25 and c = 28 that is 24 *
        // 160 + 56 + 1 = 3897.
        auto letter = kAttributeLetters.find(page[(r - 1) * kRowBytes + c * kCellBytes + 1]);
        // No picture row contains "?", so an attribute missing from the table always shows up as a
        // difference.
        letters += letter != kAttributeLetters.end() ? letter->second : '?';
    }
    return letters;
}

// Rows first..last of the page against the title block and the image's own rows 5 to 25.
void ExpectPicture(const std::uint8_t* page, const PictureRow (&rows)[21], const char* name, int first = 1,
                   int last = 25) {
    // The checks in this loop are EXPECTs, so one bad row does not hide the others and a single
    // run prints all that differ.
    for (int r = first; r <= last; ++r) {
        // Rows 1 to 4 come from the shared title block at index r - 1, the rest from the image's
        // own rows at r - 5. Row 4 is kTitleBlock[3], row 5 is rows[0] and row 25 is rows[20]. A
        // caller has to keep first at 1 or more and last at 25 or less.
        const PictureRow& want = r <= 4 ? kTitleBlock[r - 1] : rows[r - 5];
        // Compared as text so that a difference prints as the picture does.
        std::string shown = CharactersOf(page, r);
        EXPECT_TRUE(shown == want.characters)
            << name << " row " << r << "\n shown: " << shown << "\nwanted: " << want.characters;
        // These strings are plain ASCII, so the usual output of EXPECT_EQ is readable and lines up
        // letter by letter.
        EXPECT_EQ(AttributesOf(page, r), want.attributes) << name << " attributes, row " << r;
    }
}

}  // namespace

// The cell formula that the images are built with.
TEST(Images, CellOffsetCountsRowsOf80CellsOfTwoBytes) {
    // The arguments are column, then row, both from 1: (row - 1) * 160 + (column - 1) * 2. The
    // second cell is at 2, and the last of row 1 at 79 * 2 = 158.
    EXPECT_EQ(platform::CellOffset(1, 1), 0);
    EXPECT_EQ(platform::CellOffset(2, 1), 2);
    EXPECT_EQ(platform::CellOffset(80, 1), 158);
    // The first cell of row 2 follows directly on the last of row 1, with no gap between rows.
    EXPECT_EQ(platform::CellOffset(1, 2), 160);
    // The last cell is at 24 * 160 + 158 = 3998, which fixes the page at 4000 bytes with nothing
    // after the final attribute.
    EXPECT_EQ(platform::CellOffset(80, 25), platform::TextPageBytes - 2);
}

// Reads the image data directly, without a console or a page. When this passes and
// CopiedWholeIntoTheTextPage fails, the fault lies in showing the image and not in its bytes.
TEST(Images, WelcomeScreenCellByCell) { ExpectPicture(WelcomeScreen.data(), kWelcomeRows, "WelcomeScreen"); }

// Checks all 25 rows, including those that the menu covers when the program runs. The test of the
// running program can compare only the rows above the menu.
TEST(Images, MenuBackgroundCellByCell) { ExpectPicture(MenuBackground.data(), kMenuRows, "MenuBackground"); }

// Runs the whole installer with two keys and looks at the page just before each is read, which is
// when a user would see it.
TEST(Images, CopiedWholeIntoTheTextPage) {
    testing_support::TempDir dir;
    // Declared after dir and so destroyed before it, which means the directory is left before
    // TempDir goes away.
    testing_support::InDirectory here(dir.path());
    ScriptedConsole console;
    std::vector<std::vector<std::uint8_t>> seen;
    std::vector<bool> cursorShown;
    console.beforeKey = [&] {
        // Copies the page into a new vector. A stored pointer would not do, because both entries
        // would then show whatever the page holds after RunInstaller has finished.
        seen.emplace_back(platform::TextPage(), platform::TextPage() + platform::TextPageBytes);
        // Pushed together with the page, so index i of both vectors belongs to the same key.
        cursorShown.push_back(console.lastCursor.visible);
    };
    // The "x" answers the welcome screen and the "3" is the menu choice that ends the program. No
    // configuration file exists in the fresh directory, so the menu does appear.
    console.Type("x3");
    RunInstaller();
    // An ASSERT, because seen[0] and seen[1] are indexed below. Two entries also prove that each
    // screen waited for just one key.
    ASSERT_EQ(seen.size(), 2u);
    ExpectPicture(seen[0].data(), kWelcomeRows, "the welcome screen shown");
    // The cursor is hidden while the welcome screen waits and visible at the menu, where the
    // choice is typed. The page check after this stops at row 8 because the menu's frame begins on
    // row 9.
    EXPECT_EQ(cursorShown, (std::vector<bool>{false, true}));
    // The menu stands on the background image.
    ExpectPicture(seen[1].data(), kMenuRows, "the background above the menu", 1, 8);
}
