// Both screen images cell by cell against the layout they are drawn from,
// and shown whole in the text page.
#include "installer/images.h"
#include "installer/installer_run.h"
#include "platform/console/bios.h"
#include "platform/console/console.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace installer;
using platform::ScriptedConsole;

namespace {

// One row of an image as the layout tables give it: runs of one character
// and attribute, and texts written over them.
struct Run {
    int from, to;
    unsigned char ch, attr;
};
struct Text {
    int column;
    std::string text;
    unsigned char attr;
};
struct Row {
    std::vector<Run> runs;
    std::vector<Text> texts;
};

const unsigned char FB = 0xDB, UH = 0xDF, LH = 0xDC, BL = 0x20;

std::vector<Row> TitleRows() {
    return {
        {{{1, 14, FB, 0x09}, {15, 66, UH, 0x19}, {67, 80, FB, 0x09}}, {}},
        {{{1, 14, FB, 0x09}, {15, 26, BL, 0x19}, {55, 66, BL, 0x1F}, {67, 67, UH, 0x09}, {68, 80, FB, 0x09}},
         {{27, "Quillox  V 1.3  Installation", 0x1F}}},
        {{{1, 14, FB, 0x09}, {15, 26, BL, 0x19}, {27, 54, 0xCD, 0x1F}, {55, 66, BL, 0x1F}, {67, 67, BL, 0x0E},
          {68, 80, FB, 0x09}},
         {}},
        {{{1, 16, FB, 0x09}, {17, 67, LH, 0x09}, {68, 80, FB, 0x09}}, {}},
    };
}

Row WelcomeTextRow(std::vector<Text> texts) {
    return {{{1, 14, FB, 0x08}, {15, 15, BL, 0x18}, {16, 16, 0xBA, 0x1F}, {17, 64, BL, 0x1E}, {65, 65, 0xBA, 0x1F},
             {66, 66, BL, 0x1F}, {67, 68, BL, 0x0E}, {69, 80, FB, 0x08}},
            texts};
}

void Check(const ScreenImage& image, const std::vector<Row>& rows, const char* name) {
    ASSERT_EQ(rows.size(), 25u);
    for (int r = 1; r <= 25; ++r) {
        std::vector<unsigned char> expected(160, 0);
        std::vector<bool> covered(81, false);
        const Row& row = rows[r - 1];
        for (const Run& run : row.runs)
            for (int c = run.from; c <= run.to; ++c) {
                expected[(c - 1) * 2] = run.ch;
                expected[(c - 1) * 2 + 1] = run.attr;
                covered[c] = true;
            }
        for (const Text& t : row.texts)
            for (std::size_t i = 0; i < t.text.size(); ++i) {
                int c = t.column + static_cast<int>(i);
                expected[(c - 1) * 2] = static_cast<unsigned char>(t.text[i]);
                expected[(c - 1) * 2 + 1] = t.attr;
                covered[c] = true;
            }
        for (int c = 1; c <= 80; ++c) {
            ASSERT_TRUE(covered[c]) << name << ": the layout leaves row " << r << " column " << c << " open";
            int at = platform::CellOffset(c, r);
            EXPECT_EQ(image[at], expected[(c - 1) * 2]) << name << " row " << r << " column " << c;
            EXPECT_EQ(image[at + 1], expected[(c - 1) * 2 + 1]) << name << " attribute, row " << r << " column " << c;
        }
    }
}

}  // namespace

// The cell formula that the images are built with and read back by here.
TEST(Images, CellOffsetCountsRowsOf80CellsOfTwoBytes) {
    EXPECT_EQ(platform::CellOffset(1, 1), 0);
    EXPECT_EQ(platform::CellOffset(2, 1), 2);
    EXPECT_EQ(platform::CellOffset(80, 1), 158);
    EXPECT_EQ(platform::CellOffset(1, 2), 160);
    EXPECT_EQ(platform::CellOffset(80, 25), platform::TextPageBytes - 2);
}

TEST(Images, WelcomeScreenCellByCell) {
    std::vector<Row> rows = TitleRows();
    rows.push_back({{{1, 80, FB, 0x08}}, {}});
    rows.push_back({{{1, 80, FB, 0x08}}, {}});
    rows.push_back({{{1, 14, FB, 0x08}, {15, 15, BL, 0x18}, {16, 16, 0xC9, 0x1F}, {17, 64, 0xCD, 0x1F},
                     {65, 65, 0xBB, 0x1F}, {66, 66, BL, 0x1F}, {67, 80, FB, 0x08}},
                    {}});
    const char* lines[] = {"Welcome to Quillox's installation program,", "this program will help you to initially setup",
                           "quillox and subsequently it will let you re-", "configure quillox 1.3.  Quillox also use a",
                           "new exclusion file call nopost.ctl to exclude", "specific areas, see docs for more details."};
    for (const char* line : lines) rows.push_back(WelcomeTextRow({{19, line, 0x1E}}));
    // Row 14: the signature in the right half (columns 41 to 64).
    const int signatureRow = 14;
    std::string signature;
    for (int c = 17; c <= 64; ++c) signature += static_cast<char>(WelcomeScreen[platform::CellOffset(c, signatureRow)]);
    std::size_t first = signature.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos);
    EXPECT_GE(17 + static_cast<int>(first), 41);
    rows.push_back(WelcomeTextRow({{17, signature, 0x1E}}));
    Row separator = WelcomeTextRow({});
    separator.runs.push_back({16, 16, 0xC7, 0x1F});
    separator.runs.push_back({17, 64, 0xC4, 0x1F});
    separator.runs.push_back({65, 65, 0xB6, 0x1F});
    rows.push_back(separator);
    // Rows 16 to 19: a notice, each line centred in columns 17 to 64.
    for (int r = 16; r <= 19; ++r) {
        std::string text;
        for (int c = 17; c <= 64; ++c) text += static_cast<char>(WelcomeScreen[platform::CellOffset(c, r)]);
        std::size_t left = text.find_first_not_of(' '), right = text.find_last_not_of(' ');
        ASSERT_NE(left, std::string::npos) << "notice row " << r;
        EXPECT_LE(static_cast<int>(left) - static_cast<int>(47 - right), 1) << "notice row " << r;
        EXPECT_GE(static_cast<int>(left) - static_cast<int>(47 - right), -1) << "notice row " << r;
        rows.push_back(WelcomeTextRow({{17, text, 0x1E}}));
    }
    Row bottom = WelcomeTextRow({});
    bottom.runs.push_back({16, 16, 0xC8, 0x1F});
    bottom.runs.push_back({17, 64, 0xCD, 0x1F});
    bottom.runs.push_back({65, 65, 0xBC, 0x1F});
    rows.push_back(bottom);
    rows.push_back({{{1, 17, FB, 0x08}, {18, 68, BL, 0x0E}, {69, 80, FB, 0x08}}, {}});
    for (int r = 22; r <= 24; ++r) rows.push_back({{{1, 80, FB, 0x08}}, {}});
    rows.push_back({{{1, 28, BL, 0x18}, {54, 80, BL, 0x1A}}, {{29, "Press Any Key to Continue", 0x1A}}});
    Check(WelcomeScreen, rows, "WelcomeScreen");
}

TEST(Images, MenuBackgroundCellByCell) {
    std::vector<Row> rows = TitleRows();
    for (int r = 5; r <= 24; ++r) rows.push_back({{{1, 80, FB, 0x08}}, {}});
    rows.push_back({{{1, 29, BL, 0x18}, {54, 80, BL, 0x1A}}, {{30, "Press F5 to Shell to DOS", 0x1A}}});
    Check(MenuBackground, rows, "MenuBackground");
}

TEST(Images, CopiedWholeIntoTheTextPage) {
    testing_support::TempDir dir;
    testing_support::InDirectory here(dir.path());
    ScriptedConsole console;
    std::vector<std::vector<std::uint8_t>> seen;
    std::vector<bool> cursorShown;
    console.beforeKey = [&] {
        seen.emplace_back(platform::TextPage(), platform::TextPage() + platform::TextPageBytes);
        cursorShown.push_back(console.lastCursor.visible);
    };
    console.Type("x3");
    RunInstaller();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::memcmp(seen[0].data(), WelcomeScreen.data(), platform::TextPageBytes), 0);
    EXPECT_EQ(cursorShown, (std::vector<bool>{false, true}));
    // The menu stands on the background image.
    EXPECT_EQ(std::memcmp(seen[1].data(), MenuBackground.data(), platform::CellOffset(1, 9)), 0);
}
