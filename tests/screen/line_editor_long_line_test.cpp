// The line editor over a line stored longer than its field (a Linux path
// loaded from quillox.cfg): every key keeps the cursor in the field and on
// the text, the field shows the part of the line around the cursor, and
// nothing of the line is lost. Lines that fit are shown as they always were.
#include "platform/console/console.h"
#include "screen/screen.h"
#include "tests/support/key_script.h"
#include "tests/support/scripted_console.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace screen;
using testing_support::KeyScript;
using testing_support::ScriptedConsole;

namespace {

const std::vector<std::string> kBeep = {"tone 220", "wait 100", "silence"};
// Marks the screen around the field; no key types it.
constexpr unsigned char kMark = 0xB0;

struct Box {
    int left, top, right, bottom;
    bool InField(int column, int row) const { return column >= left && column <= right && row >= top && row <= bottom; }
};

void MarkAround(const Box& b) {
    platform::Window(1, 1, 80, 25);
    platform::TextColor(platform::White);
    platform::TextBackground(platform::Black);
    platform::ClrScr();
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            if (!b.InField(column, row) && !(row == 25 && column == 80)) {
                platform::GotoXY(column, row);
                platform::WriteChar(kMark);
            }
}

int CellsOutsideChanged(const Box& b) {
    int changed = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            if (!b.InField(column, row) && !(row == 25 && column == 80) &&
                ScriptedConsole::CharAt(column, row) != kMark)
                ++changed;
    return changed;
}

// Runs the keys through edits of the field (again after each end, as the
// installer does after F5) until all are used; before every key and at the
// end the cursor must be in the field.
void Edit(ScriptedConsole& console, const Box& b, const std::vector<std::string>& lines, const std::string& keys,
          const std::string& name) {
    MarkAround(b);
    ClearEditBuffer();
    for (std::size_t i = 0; i < lines.size(); ++i) EditBuffer[i] = lines[i];
    for (const platform::KeyEvent& key : KeyScript(keys)) console.Press(key);
    auto cursorInField = [&] {
        EXPECT_TRUE(b.InField(platform::CursorColumn(), platform::CursorRow()))
            << name << ": cursor at " << platform::CursorColumn() << "," << platform::CursorRow();
    };
    console.beforeKey = cursorInField;
    DisplayOnly = false;
    while (console.KeysLeft() > 0)
        EditField(static_cast<std::int16_t>(b.left), static_cast<std::int16_t>(b.top),
                  static_cast<std::int16_t>(b.right), static_cast<std::int16_t>(b.bottom), false, false, true, true,
                  false);
    cursorInField();
    EXPECT_EQ(CellsOutsideChanged(b), 0) << name;
}

// Words of a path, so that the word keys find something: 40 characters.
const std::string kWords = "/srv/ftn in/secure tic files/from uplink";
const std::string kFull80 = kWords + kWords;

}  // namespace

TEST(EditFieldWithALongLine, KeysKeepTheCursorInTheFieldAndLoseNothing) {
    const Box narrow{30, 10, 49, 10};  // 20 columns: a line holds 19 typed characters
    ASSERT_EQ(kWords.size(), 40u);
    struct Case {
        const char* name;
        std::string start;
        std::string keys;
        std::string line;
        std::string shown;  // the field's 20 cells at the end
        int cursorColumn;
        bool beeped;
    } cases[] = {
        // Ctrl+Right through the words and past the field: the field moves on.
        {"Ctrl+Right past the field", kWords, "{CtrlRight*4}{F10}", kWords, kWords.substr(15, 20), 49, false},
        {"Ctrl+Right, letters, Ctrl+Left", kWords, "{CtrlRight*4}xyz{CtrlLeft}{F10}",
         "/srv/ftn in/secure tic files/from xyzuplink", " tic files/from xyzu", 46, false},
        {"Ctrl+Right to the last character, letters, Ctrl+Left twice", kWords, "{CtrlRight*9}xyz{CtrlLeft*2}{Enter}",
         kWords.substr(0, 39) + "xyzk", "files/from uplinxyzk", 30, false},
        {"End stands behind the last character", kWords, "{End}{F10}", kWords, kWords.substr(21) + " ", 49, false},
        {"End, then Home shows the start again", kWords, "{End}{Home}{F10}", kWords, kWords.substr(0, 20), 30, false},
        {"Right across the field's last column", kWords, "{Right*25}{F10}", kWords, kWords.substr(6, 20), 49, false},
        {"Left back before the field's first column", kWords, "{End}{Left*25}{F10}", kWords, kWords.substr(15, 20), 30,
         false},
        {"letters at the end", kWords, "{End}ab{F10}", kWords + "ab", kWords.substr(23) + "ab ", 49, false},
        {"Backspace at the end", kWords, "{End}{BS}{BS}{F10}", kWords.substr(0, 38), kWords.substr(19, 19) + " ", 49,
         false},
        {"Del behind the field's first screen", kWords, "{Right*30}{Del}{F10}",
         kWords.substr(0, 30) + kWords.substr(31), "/secure tic files/fo", 49, false},
        {"Ctrl+End in the moved field", kWords, "{Right*30}{CtrlEnd}{F10}", kWords.substr(0, 30),
         kWords.substr(11, 19) + " ", 49, false},
        {"Ctrl+Y in the moved field", kWords, "{End}{CtrlY}{F10}", "", std::string(20, ' '), 30, false},
        // The line holds 80 characters: a letter more is refused with the tone.
        {"a full line refuses a letter", kFull80, "{End}q{F10}", kFull80, kFull80.substr(61) + " ", 49, true},
        {"a full line refuses a letter in its middle", kFull80, "{Right*50}q{Left*40}{F10}", kFull80,
         kFull80.substr(10, 20), 30, true},
        // Deleted down to what the field holds, it takes no more letters.
        {"shortened to fit", kWords.substr(0, 20), "{End}{BS}xy{F10}", kWords.substr(0, 19), kWords.substr(0, 19) + " ",
         49, false},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        Edit(console, narrow, {c.start}, c.keys, c.name);
        EXPECT_EQ(EditBuffer[0].str(), c.line) << c.name;
        EXPECT_EQ(ScriptedConsole::RowText(10, 30, 49), c.shown) << c.name;
        EXPECT_EQ(platform::CursorColumn(), c.cursorColumn) << c.name;
        EXPECT_EQ(console.sounds, c.beeped ? kBeep : std::vector<std::string>{}) << c.name;
    }
}

TEST(EditFieldWithALongLine, TheInstallersFieldTakesLettersBehindItsLastColumn) {
    // A Linux inbound path of 68 characters in the 56 columns of the field:
    // Ctrl+Right goes to its last character, and the letters go in before it.
    const std::string inbound = "/home/ftn/nodes/2-5020-1234.567/inbound/from-the-uplink/secure/tics/";
    ASSERT_EQ(inbound.size(), 68u);
    ScriptedConsole console;
    Edit(console, Box{12, 13, 67, 13}, {inbound}, "{CtrlRight*3}new{CtrlLeft}{Enter}", "inbound");
    EXPECT_EQ(EditBuffer[0].str(), inbound.substr(0, 67) + "new/");
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 67), inbound.substr(0, 56));
    EXPECT_EQ(EditState, StateLeftField);
}

TEST(EditFieldWithALongLine, ALineLeftBehindShowsFromItsStart) {
    const Box box{10, 5, 29, 7};  // 20 columns, 3 lines
    ScriptedConsole console;
    Edit(console, box, {kWords, "ab", kWords}, "{End}{Down}{F10}", "down");
    EXPECT_EQ(ScriptedConsole::RowText(5, 10, 29), kWords.substr(0, 20));
    EXPECT_EQ(platform::CursorColumn(), 12);  // behind "ab"
    // Down onto a long line with the cursor far in: the field moves on there.
    Edit(console, box, {kWords, kWords, ""}, "{End}{Down}x{F10}", "down onto a long line");
    EXPECT_EQ(EditBuffer[1].str(), kWords + "x");
    EXPECT_EQ(ScriptedConsole::RowText(5, 10, 29), kWords.substr(0, 20));
    EXPECT_EQ(ScriptedConsole::RowText(6, 10, 29), kWords.substr(22) + "x ");
    EXPECT_EQ(platform::CursorColumn(), 29);
    Edit(console, box, {"one", kWords, "three"}, "{Down}{End}{Up}{Down}{F10}", "up and down");
    EXPECT_EQ(ScriptedConsole::RowText(6, 10, 29), kWords.substr(0, 20));
    EXPECT_EQ(platform::CursorColumn(), 13);
}

// Lines that fit: before every key and at the end the field shows the line
// from its start and blanks after it, and nothing else on the page changes.
TEST(EditFieldWithALongLine, LinesThatFitAreShownAsBefore) {
    const char* scripts[] = {
        "abc{Home}x{End}y{Left}{Del}{BS}{F10}",
        "{CtrlRight*3}z{CtrlLeft*2}w{CtrlEnd}{F10}",
        "{End}{Right*5}{Left*3}{CtrlY}q{F10}",
        "{End}qr{Home}{Del}{Ins}{F5}{End}s{F10}",
    };
    for (const std::string& start : {std::string(), std::string("c:\\fd\\in one two"), std::string(55, 'p')}) {
        for (const char* script : scripts) {
            ScriptedConsole console;
            int checked = 0;
            auto fieldShowsTheLine = [&] {
                std::string line = EditBuffer[0].str();
                ASSERT_LE(line.size(), 55u) << script;
                EXPECT_EQ(ScriptedConsole::RowText(13),
                          std::string(11, ' ') + line + std::string(69 - line.size(), ' '))
                    << script << " on \"" << start << "\" before key " << checked + 1;
                ++checked;
            };
            console.beforeKey = fieldShowsTheLine;
            platform::Window(1, 1, 80, 25);
            platform::ClrScr();
            ClearEditBuffer();
            EditBuffer[0] = start;
            for (const platform::KeyEvent& key : KeyScript(script)) console.Press(key);
            DisplayOnly = false;
            while (console.KeysLeft() > 0) EditField(12, 13, 67, 13, false, false, true, true, false);
            fieldShowsTheLine();
            EXPECT_EQ(checked, static_cast<int>(KeyScript(script).size()) + 1);
            for (int row = 1; row <= 25; ++row) {
                if (row == 13) continue;
                EXPECT_EQ(ScriptedConsole::RowText(row), std::string(80, ' ')) << script;
            }
        }
    }
}
