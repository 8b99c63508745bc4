// The line editor as the user sees it: keys from a script, the page read
// back cell by cell.
#include "platform/console/console.h"
#include "platform/console/dos_keys.h"
#include "screen/screen.h"
#include "tests/support/console_values.h"
#include "tests/support/key_script.h"
#include "tests/support/scripted_console.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace screen;
using testing_support::KeyScript;
using testing_support::ScriptedConsole;

namespace {

// Runs scripted keys through EditField and compares the edited buffer, the way the edit ended, the
// cursor, the sounds and the cells of the page. RunEdit does the common part: it clears the page,
// loads EditBuffer, queues the keys, edits once and returns an Outcome. Tests that need a marked,
// coloured or untouched page call EditField themselves. EditBuffer, EditState and DisplayOnly are
// shared by all edits, so a test sets what it depends on before the call, and a ScriptedConsole
// must exist before anything is drawn or pressed.
const std::vector<std::string> kBeep = {"tone 220", "wait 100", "silence"};

// The arguments of one EditField call. The defaults give a one-line field of 56 columns, 12 to 67,
// that takes every kind of character. Typing fills 55 of them, and the last cell is left for the
// cursor behind the text.
struct Field {
    std::int16_t left = 12, top = 13, right = 67, bottom = 13;
    bool framed = false, upperCase = false, allowSpace = true, allowPunct = true, noLetters = false;
};

// Everything an edit leaves behind apart from the text. hitTop and hitBottom tell an exit by Up or
// Down from one by Enter, since all three end in StateLeftField.
struct Outcome {
    std::uint8_t state;
    bool hitTop, hitBottom;
    int cursorColumn, cursorRow;

    // Compares all five members, so one EXPECT_EQ covers state, flags and cursor together.
    friend bool operator==(const Outcome&, const Outcome&) = default;
    // gtest finds this by its name and argument type and uses it to print a mismatch. The state is
    // cast to int because a std::uint8_t would be streamed as a character.
    friend void PrintTo(const Outcome& o, std::ostream* os) {
        *os << "{state " << static_cast<int>(o.state) << (o.hitTop ? ", hit top" : "")
            << (o.hitBottom ? ", hit bottom" : "") << ", cursor " << o.cursorColumn << "," << o.cursorRow << "}";
    }
};

// A blank black screen, the buffer loaded, the keys run through one edit.
Outcome RunEdit(ScriptedConsole& console, const Field& f, const std::vector<std::string>& lines,
                const std::string& keys) {
    // The full window comes first, because GotoXY and ClrScr work relative to the current one, and
    // the expected positions are those of the whole page.
    platform::Window(1, 1, 80, 25);
    platform::TextColor(platform::White);
    platform::TextBackground(platform::Black);
    platform::ClrScr();
    // Lines left by an earlier edit would otherwise remain below the ones loaded here.
    ClearEditBuffer();
    for (std::size_t i = 0; i < lines.size(); ++i) EditBuffer[i] = lines[i];
    // All keys are queued before the edit begins, since EditField returns only once a key has
    // ended it. A script therefore has to finish with such a key.
    for (const platform::KeyEvent& key : KeyScript(keys)) console.Press(key);
    DisplayOnly = false;
    EditField(f.left, f.top, f.right, f.bottom, f.framed, f.upperCase, f.allowSpace, f.allowPunct, f.noLetters);
    // Read straight after the edit, before another call can move the cursor or change the shared
    // state.
    return Outcome{EditState, HitTop, HitBottom, platform::CursorColumn(), platform::CursorRow()};
}

// Copies the first count lines of the buffer into a vector, so that a whole field can be compared
// in one expectation.
std::vector<std::string> BufferLines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(EditBuffer[i].str());
    return lines;
}

}  // namespace

// The cursor column is 12 plus the number of characters before the cursor: "Hello world" has 11,
// hence 23. Ctrl+Right with no further word stops on the last character, not behind it: in "one
// two" that is 12 + 6 = 18. From behind the text it does not move.
TEST(EditField, OneLineFieldTable) {
    Field installer;
    Field directory = installer;
    // Capitals apply to the text already in the field as well as to typed keys: "c:\fd\in" comes
    // back as "C:\FD\IN" with the typed "\X" behind it.
    directory.upperCase = true;
    directory.allowSpace = false;
    Field address = installer;
    address.allowSpace = false;
    // Digits and punctuation still pass, so "1:2/3abc" keeps "1:2/3". The refused letters make no
    // sound.
    address.noLetters = true;
    Field plain = installer;
    plain.allowSpace = plain.allowPunct = false;
    // Exactly what the field takes by typing. One more letter is dropped silently and the cursor
    // stays in column 67, the field's last.
    const std::string full55(55, 'a');

    struct Case {
        const char* name;
        Field field;
        std::string start;
        std::string keys;
        std::string line;
        Outcome outcome;
        // Set for keys the editor answers with a tone, such as Ins, PgUp and F2. Esc and Tab are
        // ignored without one.
        bool beeped;
    } cases[] = {
        {"typed text, then Enter",
         installer,
         "",
         "Hello world{Enter}",
         "Hello world",
         {StateLeftField, false, false, 23, 13},
         false},
        {"Up leaves at the top", installer, "abc", "{Up}", "abc", {StateLeftField, true, false, 12, 13}, false},
        {"Down leaves at the bottom",
         installer,
         "abc",
         "{End}{Down}",
         "abc",
         {StateLeftField, false, true, 15, 13},
         false},
        {"F1 ends", installer, "abc", "x{F1}", "xabc", {StateF1, false, false, 13, 13}, false},
        {"F5 ends and keeps the text", installer, "", "typed{F5}", "typed", {StateF5, false, false, 17, 13}, false},
        {"F10 ends", installer, "", "a{F10}", "a", {StateF10, false, false, 13, 13}, false},
        {"55 characters, the 56th refused",
         installer,
         "",
         full55 + "b{F10}",
         full55,
         {StateF10, false, false, 67, 13},
         false},
        {"insert in the middle",
         installer,
         "ace",
         "{End}{Left}{Left}b{F10}",
         "abce",
         {StateF10, false, false, 14, 13},
         false},
        {"capitals typed and shown",
         directory,
         "c:\\fd\\in",
         "{End}\\x{F10}",
         "C:\\FD\\IN\\X",
         {StateF10, false, false, 22, 13},
         false},
        {"no letters in an address", address, "", "1:2/3abc{F10}", "1:2/3", {StateF10, false, false, 17, 13}, false},
        {"no spaces, no punctuation", plain, "", "ab 1-c{F10}", "ab1c", {StateF10, false, false, 16, 13}, false},
        {"Esc and Tab do nothing", installer, "ab", "{Esc}{Tab}{F10}", "ab", {StateF10, false, false, 12, 13}, false},
        {"Ins beeps", installer, "ab", "{Ins}{F10}", "ab", {StateF10, false, false, 12, 13}, true},
        {"PgUp beeps", installer, "ab", "{PgUp}{F10}", "ab", {StateF10, false, false, 12, 13}, true},
        {"F2 beeps", installer, "ab", "{F2}{F10}", "ab", {StateF10, false, false, 12, 13}, true},
        {"Right stops behind the text",
         installer,
         "ab",
         "{Right}{Right}{Right}{Right}{F10}",
         "ab",
         {StateF10, false, false, 14, 13},
         false},
        {"Left stops at column 1", installer, "ab", "{Left}{F10}", "ab", {StateF10, false, false, 12, 13}, false},
        {"Home and End", installer, "abcd", "{End}{Home}{Right}{F10}", "abcd", {StateF10, false, false, 13, 13}, false},
        {"End stops at the last column",
         installer,
         full55,
         "{End}{F10}",
         full55,
         {StateF10, false, false, 67, 13},
         false},
        {"Backspace deletes before",
         installer,
         "abcd",
         "{End}{BS}{BS}{F10}",
         "ab",
         {StateF10, false, false, 14, 13},
         false},
        {"Backspace at the start", installer, "abcd", "{BS}{F10}", "abcd", {StateF10, false, false, 12, 13}, false},
        {"Del deletes at the cursor",
         installer,
         "abcd",
         "{Right}{Del}{F10}",
         "acd",
         {StateF10, false, false, 13, 13},
         false},
        {"Del on an empty line", installer, "", "{Del}{F10}", "", {StateF10, false, false, 12, 13}, false},
        {"Ctrl+End cuts the rest",
         installer,
         "abcd efgh",
         "{Right}{Right}{CtrlEnd}{F10}",
         "ab",
         {StateF10, false, false, 14, 13},
         false},
        {"Ctrl+Y empties a one-line field",
         installer,
         "abcd",
         "{Right}{CtrlY}{F10}",
         "",
         {StateF10, false, false, 12, 13},
         false},
        {"Ctrl+Right to the next word",
         installer,
         "one two  three",
         "{CtrlRight}{CtrlRight}{F10}",
         "one two  three",
         {StateF10, false, false, 21, 13},
         false},
        {"Ctrl+Right without a next word",
         installer,
         "one two",
         "{CtrlRight}{CtrlRight}{F10}",
         "one two",
         {StateF10, false, false, 18, 13},
         false},
        {"Ctrl+Right behind the text",
         installer,
         "one",
         "{End}{CtrlRight}{F10}",
         "one",
         {StateF10, false, false, 15, 13},
         false},
        {"Ctrl+Left to the word before",
         installer,
         "one two three",
         "{End}{CtrlLeft}{CtrlLeft}{F10}",
         "one two three",
         {StateF10, false, false, 16, 13},
         false},
        {"Ctrl+Left in column 1 of line 1",
         installer,
         "one",
         "{CtrlLeft}{F10}",
         "one",
         {StateF10, false, false, 12, 13},
         false},
        {"an ordinary key keeps the last scan code",
         installer,
         "",
         "{Left}a{F10}",
         "a",
         {StateF10, false, false, 13, 13},
         false},
    };
    for (const Case& c : cases) {
        // A fresh console for each case, so that sounds and unread keys of one case cannot count
        // in the next.
        ScriptedConsole console;
        Outcome got = RunEdit(console, c.field, {c.start}, c.keys);
        EXPECT_EQ(EditBuffer[0].str(), c.line) << c.name;
        EXPECT_EQ(got, c.outcome) << c.name;
        EXPECT_EQ(console.sounds, c.beeped ? kBeep : std::vector<std::string>{}) << c.name;
        // No key may be left over: the edit must end at the last key of the script and not before
        // it.
        EXPECT_EQ(console.KeysLeft(), 0u) << c.name;
        // The screen shows the line in the field, blanks after it.
        std::string shown = c.line.substr(0, 55);
        // For an empty line the range runs from column 12 to 11 and holds no cell, which matches
        // the empty string.
        EXPECT_EQ(ScriptedConsole::RowText(13, 12, 11 + static_cast<int>(shown.size())), shown) << c.name;
        // The rest of the 56 cells must be blank, which catches characters left on the page by a
        // deletion. A line of 55 leaves one cell to check, column 67.
        EXPECT_EQ(ScriptedConsole::RowText(13, 12 + static_cast<int>(shown.size()), 67),
                  std::string(56 - shown.size(), ' '))
            << c.name;
    }
}

// The second edit calls EditField directly, because RunEdit would clear the buffer whose survival
// is tested. The page has been wiped in between, so the text can only come from the buffer. The
// cursor stood in column 18 behind six characters and has to be back in column 12.
TEST(EditField, AfterF5TheSameTextComesBackWithTheCursorAtItsStart) {
    ScriptedConsole console;
    RunEdit(console, Field{}, {}, "c:\\net{F5}");
    ASSERT_EQ(EditState, StateF5);
    platform::ClrScr();  // the shell's screen
    console.Press(platform::Extended(platform::ScanF10));
    EditField(12, 13, 67, 13, false, false, true, true, false);
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 17), "c:\\net");
    EXPECT_EQ(console.lastCursor, (platform::CursorState{12, 13, true, true}));
}

TEST(EditField, DisplayOnlyDrawsAndReadsNoKey) {
    ScriptedConsole console;
    platform::Window(1, 1, 80, 25);
    platform::TextBackground(platform::Black);
    platform::ClrScr();
    ClearEditBuffer();
    EditBuffer[0] = "c:\\max\\fd\\inbound\\";
    DisplayOnly = true;
    // A key is waiting on purpose: it must still be there after the call, which shows that none
    // was read.
    console.Type("x");
    EditField(12, 13, 67, 13, false, true, false, true, false);
    EXPECT_EQ(EditState, StateDisplayed);
    // The capitals are written back to the buffer even though nothing was typed.
    EXPECT_EQ(EditBuffer[0].str(), "C:\\MAX\\FD\\INBOUND\\");
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 29), "C:\\MAX\\FD\\INBOUND\\");
    EXPECT_EQ(console.KeysLeft(), 1u);
    EXPECT_EQ(platform::CursorColumn(), 12);
    EXPECT_EQ(platform::CursorRow(), 13);

    ClearEditBuffer();
    platform::ClrScr();
    // With an empty buffer the same call must leave the row blank, with no character of the
    // earlier text.
    EditField(12, 13, 67, 13, false, false, true, true, false);
    EXPECT_EQ(ScriptedConsole::RowText(13), std::string(80, ' '));
    // The flag outlives the test, and an edit started without setting it, as in the test of Del in
    // the last column, would return without reading its keys.
    DisplayOnly = false;
}

// An attribute is the background times 16 plus the foreground: Yellow on Blue is 16 + 14 = 0x1E,
// White on Black is 0x0F. The page is cleared in the second pair and edited in the first, so each
// cell tells who wrote it. Column 13 keeps 0x0F: the editor does not paint the empty rest of the
// field.
TEST(EditField, WritesInTheConsolesColours) {
    ScriptedConsole console;
    platform::TextColor(platform::White);
    platform::TextBackground(platform::Black);
    platform::ClrScr();
    platform::TextColor(platform::Yellow);
    platform::TextBackground(platform::Blue);
    ClearEditBuffer();
    console.Press(platform::Ordinary('a'));
    console.Press(platform::Extended(platform::ScanF10));
    DisplayOnly = false;
    EditField(12, 13, 67, 13, false, false, true, true, false);
    EXPECT_EQ(ScriptedConsole::AttrAt(12, 13), 0x1E);
    EXPECT_EQ(ScriptedConsole::AttrAt(13, 13), 0x0F);
}

// The 55 characters fill columns 12 to 66, so the marker sits in the one field cell the text does
// not reach. Del behind the text removes nothing. Del at the start shifts the line left by one and
// blanks column 66, where the text used to end, but must not go on to column 67.
TEST(EditField, DelInTheLastColumnWritesNoErasingSpace) {
    ScriptedConsole console;
    Field f;
    // A marker in the field's last column shows whether a space went there.
    for (const char* keys : {"{End}{Del}{F10}", "{Del}{F10}"}) {
        platform::ClrScr();
        ClearEditBuffer();
        EditBuffer[0] = std::string(55, 'x');
        platform::GotoXY(67, 13);
        platform::Write("#");
        platform::GotoXY(66, 13);
        for (const platform::KeyEvent& key : KeyScript(keys)) console.Press(key);
        EditField(f.left, f.top, f.right, f.bottom, false, false, true, true, false);
        // Tells the two scripts apart: with {End} first the line keeps its 55 characters, without
        // it 54 remain.
        bool atEnd = std::string(keys) == "{End}{Del}{F10}";
        EXPECT_EQ(EditBuffer[0].size(), atEnd ? 55u : 54u);
        EXPECT_EQ(ScriptedConsole::CharAt(67, 13), '#') << keys;
        EXPECT_EQ(ScriptedConsole::CharAt(66, 13), atEnd ? 'x' : ' ') << keys;
    }
}

// A stored line may be longer than the 55 characters that typing allows. With the cursor at its
// start the field shows the first 56 characters, using the last cell too, and the rest stays in
// the buffer.
TEST(EditField, LineStoredLongerThanTheField) {
    ScriptedConsole console;
    std::string long70;
    // Neighbouring characters differ, so a line shifted by one cell cannot pass for the right one.
    for (int i = 0; i < 70; ++i) long70 += static_cast<char>('A' + i % 26);
    RunEdit(console, Field{}, {long70}, "{F10}");
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 67), long70.substr(0, 56));
    EXPECT_EQ(ScriptedConsole::CharAt(68, 13), ' ');
    // Del rewrites it from the field's start, as far as the field goes.
    RunEdit(console, Field{}, {long70}, "{Del}{F10}");
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 67), long70.substr(1, 56));
    // The deletion redraws the line, and the 13 characters beyond the field must not spill into
    // columns 68 to 80.
    EXPECT_EQ(ScriptedConsole::RowText(13, 68, 80), std::string(13, ' '));
    EXPECT_EQ(EditBuffer[0].str(), long70.substr(1));
    // A longer line takes an insertion whole: nothing of it is cut.
    RunEdit(console, Field{}, {long70}, "z{F10}");
    // The line grows to 71 characters, while one of 55 that fits the field refuses the next
    // letter.
    EXPECT_EQ(EditBuffer[0].str(), "z" + long70);
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 67), "z" + long70.substr(0, 55));
}

// Each edit runs inside a page filled with marks, so a stray write shows as a changed cell. In the
// one-line field, Del in column 67 removes character 55 and draws character 56 there. Joining
// "tail" onto 70 characters puts the cursor at offset 70, so the 20-column field shows offsets 51
// to 70: the last 19 of the long line, then "t" under the cursor.
TEST(EditField, NothingIsWrittenOutsideTheField) {
    std::string long70, full56;
    for (int i = 0; i < 70; ++i) long70 += static_cast<char>('A' + i % 26);
    for (int i = 0; i < 56; ++i) full56 += static_cast<char>('a' + i % 26);
    const Field installer;
    const Field box{10, 5, 29, 7};  // 20 columns, 3 lines
    struct Case {
        const char* name;
        Field field;
        std::vector<std::string> start;
        std::string keys;
        // Rows are given at their full width, blanks included, because text left behind inside the
        // field would not touch the marks outside it.
        std::vector<std::string> shown;  // each row of the field, every cell
    } cases[] = {
        {"Del at the start of a long line", installer, {long70}, "{Del}{F10}", {long70.substr(1, 56)}},
        {"Del in the last column of a long line",
         installer,
         {long70},
         "{Right*55}{Del}{F10}",
         {long70.substr(0, 55) + long70[56]}},
        {"Del in the last column of a full field",
         installer,
         {full56},
         "{Right*55}{Del}{F10}",
         {full56.substr(0, 55) + " "}},
        {"Backspace in a long line",
         installer,
         {long70},
         "{Right*55}{BS}{F10}",
         {long70.substr(0, 54) + long70.substr(55, 2)}},
        {"Ctrl+Y on a long line", installer, {long70}, "{CtrlY}{F10}", {std::string(56, ' ')}},
        {"Ctrl+Y on a full field", installer, {full56}, "{End}{CtrlY}{F10}", {std::string(56, ' ')}},
        {"Ctrl+End on a long line",
         installer,
         {long70},
         "{Right}{CtrlEnd}{F10}",
         {long70.substr(0, 1) + std::string(55, ' ')}},
        {"an insertion into a long line", installer, {long70}, "z{F10}", {"z" + long70.substr(0, 55)}},
        // The cursor stands on "tail" in the joined line, which the field
        // shows around it.
        {"Backspace joins onto a long line",
         box,
         {long70, "tail", "end"},
         "{Down}{BS}{F10}",
         {long70.substr(51, 19) + "t", "end" + std::string(17, ' '), std::string(20, ' ')}},
        {"Enter splits a long line",
         box,
         {long70, "b", ""},
         "{Right*19}{Enter}{F10}",
         {long70.substr(0, 19) + " ", long70.substr(19, 20), "b" + std::string(19, ' ')}},
        {"Ctrl+Y moves a long line up",
         box,
         {"one", long70, "x"},
         "{CtrlY}{F10}",
         {long70.substr(0, 20), "x" + std::string(19, ' '), std::string(20, ' ')}},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        const Field& f = c.field;
        // Marks on every cell around the field, the field blank.
        platform::Window(1, 1, 80, 25);
        platform::TextColor(platform::White);
        platform::TextBackground(platform::Black);
        platform::ClrScr();
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                bool inField = row >= f.top && row <= f.bottom && column >= f.left && column <= f.right;
                // The field itself stays blank. The bottom right cell is left out as well, since
                // on a DOS screen a character written there scrolls the page and would shift all
                // the marks.
                if (inField || (row == 25 && column == 80)) continue;
                platform::GotoXY(column, row);
                platform::WriteChar('#');
            }
        }
        ClearEditBuffer();
        for (std::size_t i = 0; i < c.start.size(); ++i) EditBuffer[i] = c.start[i];
        for (const platform::KeyEvent& key : KeyScript(c.keys)) console.Press(key);
        DisplayOnly = false;
        // Only the position is taken from the case; the flags are the same for all, with every
        // character allowed and no frame that would overwrite the marks.
        EditField(f.left, f.top, f.right, f.bottom, false, false, true, true, false);
        for (int n = 0; n < static_cast<int>(c.shown.size()); ++n)
            EXPECT_EQ(ScriptedConsole::RowText(f.top + n, f.left, f.right), c.shown[n]) << c.name << " line " << n + 1;
        for (int row = 1; row <= 25; ++row) {
            for (int column = 1; column <= 80; ++column) {
                bool inField = row >= f.top && row <= f.bottom && column >= f.left && column <= f.right;
                // The same cells are skipped as when the marks were set, as these never received
                // one.
                if (inField || (row == 25 && column == 80)) continue;
                EXPECT_EQ(ScriptedConsole::CharAt(column, row), '#')
                    << c.name << " at column " << column << ", row " << row;
            }
        }
    }
}

// Enter at offset 6 of "hello world" leaves "hello " and moves "world" and "second" down, so
// "third" drops out of the three-line field. Down from column 24 onto "ab" pulls the cursor back
// to column 12, and Up does not return it to 24. Enter and Down both leave from the last line, but
// only Down sets hitBottom.
TEST(EditField, SeveralLines) {
    Field box{10, 5, 29, 7};  // 20 columns, 3 lines
    struct Case {
        const char* name;
        std::vector<std::string> start;
        std::string keys;
        std::vector<std::string> lines;
        Outcome outcome;
    } cases[] = {
        {"Enter splits and the last line is lost",
         {"hello world", "second", "third"},
         "{CtrlRight}{Enter}{F10}",
         {"hello ", "world", "second"},
         {StateF10, false, false, 10, 6}},
        {"Enter in the last line ends",
         {"a", "b", "c"},
         "{Down}{Down}{Enter}",
         {"a", "b", "c"},
         {StateLeftField, false, false, 10, 7}},
        {"Backspace in column 1 joins",
         {"one", "two", "three"},
         "{Down}{BS}{F10}",
         {"onetwo", "three", ""},
         {StateF10, false, false, 13, 5}},
        {"Ctrl+Y removes the line",
         {"one", "two", "three"},
         "{Down}{CtrlY}{F10}",
         {"one", "three", ""},
         {StateF10, false, false, 10, 6}},
        {"Up and Down keep the cursor on the text",
         {"long line here", "ab", ""},
         "{End}{Down}{Up}{F10}",
         {"long line here", "ab", ""},
         {StateF10, false, false, 12, 5}},
        {"Down in the last line",
         {"a", "b", "c"},
         "{Down}{Down}{Down}",
         {"a", "b", "c"},
         {StateLeftField, false, true, 10, 7}},
        {"Ctrl+Right from the last character",
         {"one", "two", ""},
         "{End}{Left}{CtrlRight}{F10}",
         {"one", "two", ""},
         {StateF10, false, false, 10, 6}},
        {"Ctrl+Left from column 1 of line 3",
         {"x", "alpha beta", "gamma"},
         "{Down}{Down}{CtrlLeft}{F10}",
         {"x", "alpha beta", "gamma"},
         {StateF10, false, false, 16, 6}},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        Outcome got = RunEdit(console, box, c.start, c.keys);
        // All three lines are compared, since joining, splitting and removing a line also move the
        // ones below it.
        EXPECT_EQ(BufferLines(3), c.lines) << c.name;
        EXPECT_EQ(got, c.outcome) << c.name;
        for (int n = 0; n < 3; ++n) {
            // Lines are padded to 19, the most a line takes by typing in 20 columns. The last
            // column of the field is not looked at here.
            std::string shown = c.lines[n] + std::string(19 - c.lines[n].size(), ' ');
            EXPECT_EQ(ScriptedConsole::RowText(5 + n, 10, 28), shown) << c.name << " line " << n + 1;
        }
    }
}

// Removing the first of 24 lines moves the other 23 up by one: L2 lands at index 0 and L24 at
// index 22. Index 23 must then be empty instead of keeping a second L24.
TEST(EditField, TwentyFourLinesReceiveAnEmptyLastLine) {
    ScriptedConsole console;
    std::vector<std::string> lines;
    for (int i = 1; i <= 24; ++i) lines.push_back("L" + std::to_string(i));
    RunEdit(console, Field{10, 1, 29, 24}, lines, "{CtrlY}{F10}");
    EXPECT_EQ(EditBuffer[0].str(), "L2");
    EXPECT_EQ(EditBuffer[22].str(), "L24");
    EXPECT_EQ(EditBuffer[23].str(), "");
}

// The frame is drawn one cell outside the field on every side, so it needs a free row above. A
// field that starts in row 1 is turned down before anything is drawn or read.
TEST(EditField, FramedFields) {
    ScriptedConsole console;
    // A value set beforehand, so that the check after the call shows the state was not touched.
    EditState = 99;
    RunEdit(console, Field{5, 1, 20, 1, true}, {"x"}, "");
    EXPECT_EQ(EditState, 99);  // Top 1 leaves no room for the frame
    // The "x" in the buffer must not appear either: the columns of the field and of its would-be
    // frame stay blank.
    EXPECT_EQ(ScriptedConsole::RowText(1, 1, 21), std::string(21, ' '));

    RunEdit(console, Field{5, 3, 20, 4, true}, {"ab"}, "{F10}");
    // The field covers columns 5 to 20 and rows 3 to 4, which puts the corners in columns 4 and 21
    // of rows 2 and 5. One cell of the left side and one of the bottom edge are checked as well.
    EXPECT_EQ(ScriptedConsole::CharAt(4, 2), 201);
    EXPECT_EQ(ScriptedConsole::CharAt(21, 2), 187);
    EXPECT_EQ(ScriptedConsole::CharAt(4, 5), 200);
    EXPECT_EQ(ScriptedConsole::CharAt(21, 5), 188);
    EXPECT_EQ(ScriptedConsole::CharAt(4, 3), 186);
    EXPECT_EQ(ScriptedConsole::CharAt(10, 5), 205);
    // The text begins in the field's own first column, inside the frame and not on it.
    EXPECT_EQ(ScriptedConsole::RowText(3, 5, 6), "ab");
}
