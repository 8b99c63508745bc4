// The console on the page: windows, wrapping and scrolling, colours; the
// terminal writer and the key parser from tables.
#include "platform/console/console.h"
#include "platform/console/dos_keys.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_writer.h"
#include "platform/text/screen_text.h"
#include "tests/support/console_values.h"
#include "tests/support/scripted_console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

using namespace platform;
using testing_support::ScriptedConsole;
using testing_support::ScriptExhausted;

TEST(Console, WritesWrapAndScrollInsideTheWindow) {
    ScriptedConsole console;
    // Clears the whole page in black first, so the cell at column 10 shows that the later ClrScr
    // stayed inside its window.
    Window(1, 1, 80, 25);
    TextBackground(Black);
    ClrScr();
    Window(11, 9, 20, 11);  // 10 columns, 3 rows
    TextColor(White);
    TextBackground(Blue);
    ClrScr();
    // 1Fh is white on blue, the colours set just before ClrScr: clearing fills with the current
    // attribute.
    EXPECT_EQ(ScriptedConsole::AttrAt(11, 9), 0x1F);
    EXPECT_EQ(ScriptedConsole::AttrAt(10, 9), 0x07);
    // 13 characters in a window 10 wide: ten fill the first row and three go to the second, which
    // leaves the cursor in column 4 of the window.
    Write("0123456789abc");  // wraps to the second row
    EXPECT_EQ(ScriptedConsole::RowText(9, 11, 20), "0123456789");
    EXPECT_EQ(ScriptedConsole::RowText(10, 11, 13), "abc");
    EXPECT_EQ(WhereX(), 4);
    // Moves to the window's third and last row. The line end after "third" then has no row left to
    // go to, and that is what scrolls.
    WriteLn();
    WriteLn("third");
    // The fourth line scrolls the window up by one row.
    EXPECT_EQ(ScriptedConsole::RowText(9, 11, 13), "abc");
    EXPECT_EQ(ScriptedConsole::RowText(10, 11, 15), "third");
    EXPECT_EQ(ScriptedConsole::RowText(11, 11, 20), std::string(10, ' '));
    // The row that scrolling brings in is blank in the current colours, not in those of the page
    // outside.
    EXPECT_EQ(ScriptedConsole::AttrAt(11, 11), 0x1F);
    // GotoXY counts from the window's corner and the Cursor functions from the page's: column 11 +
    // 2 - 1 = 12, row 9 + 1 - 1 = 9.
    GotoXY(2, 1);
    EXPECT_EQ(CursorColumn(), 12);
    EXPECT_EQ(CursorRow(), 9);
    // The window outlives the console object, so it is set back to the full page for the tests
    // that follow.
    Window(1, 1, 80, 25);
}

TEST(Console, ExtendedKeysReadAsZeroThenScanCode) {
    ScriptedConsole console;
    console.Press(Extended(ScanF5));
    console.Type("a");
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 0);
    // The second half of an extended key counts as a waiting key. A caller that read the 0 can
    // read again without blocking.
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), ScanF5);
    EXPECT_EQ(ReadKey(), 'a');
    // Reading past the end of the script throws, so a test with too few keys fails instead of
    // hanging.
    EXPECT_THROW(ReadKey(), ScriptExhausted);
}

TEST(Console, CursorType) {
    ScriptedConsole console;
    SetCursorType(HiddenCursor.start, HiddenCursor.end);
    EXPECT_FALSE(CursorVisible());
    SetCursorType(UnderlineCursor.start, UnderlineCursor.end);
    EXPECT_TRUE(CursorVisible());
    // Delay takes no real time to check: the scripted console lists it among the sounds as "wait
    // 5". The visible cursor has reached the console by then.
    Delay(5);
    EXPECT_TRUE(console.lastCursor.visible);
    EXPECT_EQ(console.sounds.back(), "wait 5");
}

// One key has different sequences on different terminals, and similar ones can mean different
// keys: ESC [ D is Left, while ESC O D is Ctrl+Left. In the longer forms the second parameter is
// the modifier, 5 for Ctrl and 2 for Shift. An unknown or overlong sequence is dropped whole, so
// that none of its digits turn into typed text.
TEST(TerminalKeys, SequencesOfRealTerminals) {
    struct Case {
        const char* terminal;
        std::string bytes;
        std::vector<KeyEvent> keys;
    } cases[] = {
        {"letters", "aZ9 !", {Ordinary('a'), Ordinary('Z'), Ordinary('9'), Ordinary(' '), Ordinary('!')}},
        {"Enter, Tab, Ctrl+Y", "\r\t\x19", {KeyEnter, KeyTab, KeyCtrlY}},
        {"Backspace 7F and ^H", "\x7F\x08", {KeyBackspace, KeyBackspace}},
        {"xterm F1..F4",
         "\x1bOP\x1bOQ\x1bOR\x1bOS",
         {Extended(ScanF1), Extended(ScanF2), Extended(ScanF3), Extended(ScanF4)}},
        {"xterm F5..F10",
         "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {Extended(ScanF5), Extended(ScanF6), Extended(ScanF7), Extended(ScanF8), Extended(ScanF9), Extended(ScanF10)}},
        {"PuTTY F1..F4",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
         {Extended(ScanF1), Extended(ScanF2), Extended(ScanF3), Extended(ScanF4)}},
        {"Linux console F1..F5", "\x1b[[A\x1b[[B\x1b[[E", {Extended(ScanF1), Extended(ScanF2), Extended(ScanF5)}},
        {"arrows",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {Extended(ScanUp), Extended(ScanDown), Extended(ScanRight), Extended(ScanLeft)}},
        {"application Up and Down", "\x1bOA\x1bOB", {Extended(ScanUp), Extended(ScanDown)}},
        {"PuTTY Ctrl+Left Ctrl+Right", "\x1bOD\x1bOC", {Extended(ScanCtrlLeft), Extended(ScanCtrlRight)}},
        {"tmux Home End", "\x1b[1~\x1b[4~", {Extended(ScanHome), Extended(ScanEnd)}},
        {"xterm Home End",
         "\x1b[H\x1b[F\x1bOH\x1bOF",
         {Extended(ScanHome), Extended(ScanEnd), Extended(ScanHome), Extended(ScanEnd)}},
        {"rxvt Home End", "\x1b[7~\x1b[8~", {Extended(ScanHome), Extended(ScanEnd)}},
        {"Ins Del PgUp PgDn",
         "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
         {Extended(ScanIns), Extended(ScanDel), Extended(ScanPgUp), Extended(ScanPgDn)}},
        {"xterm Ctrl+Left Ctrl+Right Ctrl+End",
         "\x1b[1;5D\x1b[1;5C\x1b[1;5F",
         {Extended(ScanCtrlLeft), Extended(ScanCtrlRight), Extended(ScanCtrlEnd)}},
        {"rxvt Ctrl+Left Ctrl+Right Ctrl+End",
         "\x1bOd\x1bOc\x1b[8^",
         {Extended(ScanCtrlLeft), Extended(ScanCtrlRight), Extended(ScanCtrlEnd)}},
        {"Ctrl+F5 and Shift+F1", "\x1b[15;5~\x1b[1;2P", {Extended(ScanCtrlF5), Extended(ScanShiftF1)}},
        {"lone Esc when the wait runs out", "\x1b", {KeyEsc}},
        {"two Escs", "\x1b\x1b", {KeyEsc, KeyEsc}},
        {"Alt+X", "\x1bx", {Extended(ScanAltX)}},
        {"UTF-8 letters to code page 437", "\xC3\xA9\xC3\xBC", {Ordinary(0x82), Ordinary(0x81)}},
        {"unknown sequence dropped", "\x1b[99~a", {Ordinary('a')}},
        {"a parameter too long for any number", "\x1b[33333333333333333331~b", {Ordinary('b')}},
        {"more parameters than any key has", "\x1b[1;2;3;4;5;6Cc", {Extended(ScanRight), Ordinary('c')}},
    };
    for (const Case& c : cases) {
        std::vector<KeyEvent> keys;
        // The second argument says that no more bytes are coming, so nothing may be held back. The
        // result is the number of bytes used and has to be all of them, even where a sequence
        // gives no key.
        EXPECT_EQ(ParseTerminalKeys(c.bytes, true, keys), c.bytes.size()) << c.terminal;
        EXPECT_EQ(keys, c.keys) << c.terminal;
    }
}

TEST(TerminalKeys, OnlyTheTerminalsControlBytesAreControlKeys) {
    // A typed or pasted glyph of a control code is the blank FFh, which no
    // field takes; the bytes themselves keep their meaning.
    const KeyEvent glyph = Ordinary(0xFF);
    // Code page 437 has pictures for the control codes too. Pasting "♪" would give 0Dh by simple
    // conversion, and that would act as Enter in the middle of a field. Only the single byte 0Dh
    // may do so.
    struct Case {
        const char* typed;
        std::string bytes;
        KeyEvent key;
    } cases[] = {
        {"♪, the glyph of CR", "\xE2\x99\xAA", glyph},
        {"↓, the glyph of Ctrl+Y", "\xE2\x86\x93", glyph},
        {"◘, the glyph of BackSpace", "\xE2\x97\x98", glyph},
        {"←, the glyph of Esc", "\xE2\x86\x90", glyph},
        {"○, the glyph of Tab", "\xE2\x97\x8B", glyph},
        {"☺, the glyph of 01h", "\xE2\x98\xBA", glyph},
        {"▼, the glyph of 1Fh", "\xE2\x96\xBC", glyph},
        {"⌂, the glyph of 7Fh", "\xE2\x8C\x82", glyph},
        {"■ stays FEh", "\xE2\x96\xA0", Ordinary(0xFE)},
        {"é stays 82h", "\xC3\xA9", Ordinary(0x82)},
        {"the byte CR", "\r", KeyEnter},
        {"the byte 19h", "\x19", KeyCtrlY},
        {"the byte 08h", "\x08", KeyBackspace},
        {"the byte 7Fh", "\x7F", KeyBackspace},
        {"the byte 09h", "\t", KeyTab},
        {"the byte 01h", "\x01", Ordinary(0x01)},
        {"the byte Esc", "\x1b", KeyEsc},
    };
    for (const Case& c : cases) {
        std::vector<KeyEvent> keys;
        EXPECT_EQ(ParseTerminalKeys(c.bytes, true, keys), c.bytes.size()) << c.typed;
        // Exactly one key for each case: a glyph of three bytes must not leave a remainder behind
        // as a second key.
        EXPECT_EQ(keys, std::vector<KeyEvent>{c.key}) << c.typed;
    }
}

TEST(TerminalKeys, UnfinishedSequencesWaitForMoreBytes) {
    // With false as second argument more bytes may still arrive. Only the "a" is used, so the
    // result is 1, and the caller has to keep the rest and pass it again with what comes next.
    for (std::string partial : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xC3"}) {
        std::vector<KeyEvent> keys;
        EXPECT_EQ(ParseTerminalKeys("a" + partial, false, keys), 1u) << testing::PrintToString(partial);
        EXPECT_EQ(keys.size(), 1u);
    }
}

// When the wait runs out, the Esc was a key of its own and the bytes after it were typed
// separately: ESC [ 1 ; 5 becomes five keys. A cut UTF-8 sequence gives no key, but its bytes
// still count as used, or they would stay in the buffer.
TEST(TerminalKeys, AnUnfinishedSequenceThatTimesOutIsEscAndWhatFollowsIt) {
    struct Case {
        std::string bytes;
        std::vector<KeyEvent> keys;
    } cases[] = {
        {"\x1b", {KeyEsc}},
        {"\x1b[", {KeyEsc, Ordinary('[')}},
        {"\x1b[1;5", {KeyEsc, Ordinary('['), Ordinary('1'), Ordinary(';'), Ordinary('5')}},
        {"\x1bO", {KeyEsc, Ordinary('O')}},
        {"\x1b[[", {KeyEsc, Ordinary('['), Ordinary('[')}},
        {"a\xC3", {Ordinary('a')}},  // a broken character at the end is no key
        {"\xE2\x94", {}},
    };
    for (const Case& c : cases) {
        std::vector<KeyEvent> keys;
        EXPECT_EQ(ParseTerminalKeys(c.bytes, true, keys), c.bytes.size()) << testing::PrintToString(c.bytes);
        // An ASSERT, as the loop below indexes both vectors with the same k.
        ASSERT_EQ(keys.size(), c.keys.size()) << testing::PrintToString(c.bytes);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            EXPECT_EQ(keys[k].code, c.keys[k].code) << testing::PrintToString(c.bytes) << " key " << k;
            EXPECT_EQ(keys[k].scan, c.keys[k].scan) << testing::PrintToString(c.bytes) << " key " << k;
        }
    }
}

TEST(TerminalWriter, OnlyChangedCellsAreSent) {
    std::array<std::uint8_t, TextPageBytes> page{};
    // Blanks in yellow on blue. The first cell then gets a frame corner and keeps its colour.
    for (int i = 0; i < TextPageBytes; i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x1E;
    }
    page[0] = 0xC9;
    TerminalWriter writer(Utf8Charset());
    CursorState cursor{12, 13, true, true};
    // The writer has sent nothing yet, so the first update carries the entire page.
    std::string first = writer.Update(page.data(), cursor);
    EXPECT_NE(first.find("\x1b[0;93;44m"), std::string::npos);  // yellow on blue
    EXPECT_NE(first.find("╔"), std::string::npos);
    EXPECT_EQ(first.find("\x1b[K"), std::string::npos);  // blanks are sent, never erased
    EXPECT_EQ(first.find("\x1b[2J"), std::string::npos);
    // 80 * 25 cells make 2000, and each takes at least one byte.
    EXPECT_GE(first.size(), 2000u);
    EXPECT_TRUE(first.ends_with("\x1b[?25h"));

    // Neither the page nor the cursor has changed, so nothing at all goes to the terminal.
    EXPECT_EQ(writer.Update(page.data(), cursor), "");
    // Index 12 * 80 + 11 counts from 0 and is row 13, column 12, the very cell the cursor stood
    // on. The new cursor column 13 is where the terminal's own cursor ends up after printing it.
    page[(12 * 80 + 11) * 2] = 'x';
    cursor.column = 13;
    // Typed where the cursor stands, in the colours last sent: the character
    // alone, and the terminal's cursor moves on with it.
    EXPECT_EQ(writer.Update(page.data(), cursor), "x");
    // Elsewhere: the cursor is hidden, sent there and back, and shown again.
    page[(2 * 80 + 39) * 2] = 'y';
    // The cell at index 2 * 80 + 39 is row 3, column 40. The sequence names the row first, then
    // the column.
    EXPECT_EQ(writer.Update(page.data(), cursor), "\x1b[?25l\x1b[3;40Hy\x1b[13;13H\x1b[?25h");
    // A change a few cells on sends the cells between rather than a move.
    page[(12 * 80 + 12) * 2] = 'a';
    // Columns 13 and 16 change. The two blanks between cost 2 bytes, and a move to 13;16 would
    // cost 8. The "a" stands at the cursor, so it needs no move either.
    page[(12 * 80 + 15) * 2] = 'b';
    cursor.column = 17;
    EXPECT_EQ(writer.Update(page.data(), cursor), "a  b");
}

namespace {

// A terminal of 80 x 25 cells that understands what the writer sends in
// UTF-8: cursor moves, colours, cursor visibility and characters.
struct ModelTerminal {
    // sgr is the complete colour sequence in force when the character was written, so that cells
    // can be compared with AttributeSgr directly.
    struct Cell {
        std::string text, sgr;
        bool operator==(const Cell&) const = default;
    };
    // Row by row from the top left. The cursor below counts from 1, and this index from 0.
    std::array<Cell, ScreenColumns * ScreenRows> cells{};
    int column = 1, row = 1;
    bool visible = true;
    std::string sgr;

    // Splits the stream at each ESC. Sequence and Put both return how many bytes they took, and
    // that advances i to the next piece.
    void Apply(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();)
            i += bytes[i] == '\x1b' ? Sequence(bytes.substr(i)) : Put(bytes.substr(i));
    }
    std::size_t Sequence(std::string_view bytes) {
        // Starts after ESC and "[" and runs to the final byte, which lies between "@" and "~". For
        // ESC [ 3 ; 4 0 H, end is 6, the body is "3;40" and 7 bytes are used.
        std::size_t end = 2;
        while (end < bytes.size() && !(bytes[end] >= '@' && bytes[end] <= '~')) ++end;
        std::string_view body = bytes.substr(2, end - 2);
        char final = bytes[end];
        // Replaces the earlier colour outright. That is right only because the colour sequences
        // begin with 0, which resets what was set before.
        if (final == 'm') sgr = std::string(bytes.substr(0, end + 1));
        // The row comes first in the sequence. The body is copied into a string because sscanf
        // needs a terminating NUL, which a string_view doesn't have.
        if (final == 'H') std::sscanf(std::string(body).c_str(), "%d;%d", &row, &column);
        // Here "h" shows the cursor and "l" hides it. Sequences with other final bytes are skipped
        // over without effect.
        if (body == "?25") visible = final == 'h';
        return end + 1;
    }
    std::size_t Put(std::string_view bytes) {
        // Taken from the first byte, so that a character of several bytes fills one cell and moves
        // the cursor by one.
        std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(bytes[0]));
        EXPECT_LE(column, ScreenColumns) << "a character written past the line's end";
        cells[(row - 1) * ScreenColumns + column - 1] = {std::string(bytes.substr(0, length)), sgr};
        // After column 80 this becomes 81 and does not wrap. Terminals differ at that point, so
        // the writer has to send a move before it goes on, and Put reports it if not.
        ++column;
        return length;
    }
};

}  // namespace

// Applies only what the writer sends to a model terminal that is kept across rounds. One change
// that is missed or put in the wrong place leaves the model different from the page.
TEST(TerminalWriter, WhatTheTerminalShowsIsThePageAfterEveryUpdate) {
    std::array<std::uint8_t, TextPageBytes> page{};
    // The characters stay 0, which has to appear as a blank.
    for (int i = 0; i < TextPageBytes; i += 2) page[i + 1] = 0x1F;
    const std::uint8_t characters[] = {' ', 'a', 'B', 0xC9, 0xDB, 0x00, '7'};
    const std::uint8_t colours[] = {0x1F, 0x1E, 0x70};
    // A fixed seed, so a failing round number can be reached again.
    std::mt19937 random(15);
    TerminalWriter writer(Utf8Charset());
    ModelTerminal terminal;
    CursorState cursor{1, 1, true, true};
    for (int round = 0; round < 400; ++round) {
        // A few runs of changes, as panels and editing make them; in half
        // the rounds the first starts at the cursor, as typing does.
        bool typing = random() % 2 == 0, atCursor = typing;
        // 0 to 3 runs of changes, and one more when typing, so a typing round has at least one to
        // start at the cursor. Other rounds may have none and only move the cursor.
        for (int runs = static_cast<int>(random() % 4) + (typing ? 1 : 0); runs > 0; --runs) {
            int at = static_cast<int>(random() % (ScreenColumns * ScreenRows));
            if (atCursor) at = (cursor.row - 1) * ScreenColumns + cursor.column - 1;
            // 1 to 12 cells, cut off at the end of the page.
            for (int n = static_cast<int>(random() % 12) + 1; n > 0 && at < ScreenColumns * ScreenRows; --n, ++at) {
                page[at * 2] = characters[random() % std::size(characters)];
                // About one cell in four draws a colour from the table, the others take 1Fh. That
                // gives stretches in one colour with changes inside them.
                page[at * 2 + 1] = colours[random() % 4 == 0 ? random() % std::size(colours) : 0];
            }
            atCursor = false;
        }
        // When typing, this is the index of the cell just after the old cursor. From column 5 of
        // row 2 it is 80 + 5 = 85, which the next line turns into column 6 of row 2. After the
        // page's last cell it is 2000, which wraps to column 1 of row 1.
        int next = typing ? (cursor.row - 1) * ScreenColumns + cursor.column : static_cast<int>(random() % 2000);
        cursor = {next % ScreenColumns + 1, next / ScreenColumns % ScreenRows + 1, random() % 5 != 0, true};
        terminal.Apply(writer.Update(page.data(), cursor));
        for (int cell = 0; cell < ScreenColumns * ScreenRows; ++cell) {
            std::uint8_t c = page[cell * 2];
            ModelTerminal::Cell expected{c == 0 ? " " : Utf8Charset().Character(c), AttributeSgr(page[cell * 2 + 1])};
            // An ASSERT, since after the first difference the later rounds would fail as well.
            ASSERT_EQ(terminal.cells[cell], expected) << "round " << round << ", cell " << cell;
        }
        // The position is compared even when the cursor is hidden.
        ASSERT_EQ(terminal.column, cursor.column) << "round " << round;
        ASSERT_EQ(terminal.row, cursor.row) << "round " << round;
        ASSERT_EQ(terminal.visible, cursor.visible) << "round " << round;
    }
}

// The BIOS counts blue as 1 and red as 4, and ANSI has them the other way round. 1Fh is bright
// white on blue, so 97 and 44. 61h is blue on brown, so 34 and 43. The bright foregrounds take 90
// to 97 in place of 30 to 37.
TEST(TerminalWriter, BiosColoursBecomeAnsiColours) {
    struct Case {
        std::uint8_t attr;
        const char* sgr;
    } cases[] = {{0x07, "\x1b[0;37;40m"}, {0x08, "\x1b[0;90;40m"}, {0x09, "\x1b[0;94;40m"}, {0x1F, "\x1b[0;97;44m"},
                 {0x1A, "\x1b[0;92;44m"}, {0x4C, "\x1b[0;91;41m"}, {0x30, "\x1b[0;30;46m"}, {0x61, "\x1b[0;34;43m"}};
    for (const Case& c : cases) EXPECT_EQ(AttributeSgr(c.attr), c.sgr) << int(c.attr);
}

TEST(TerminalKeys, TypedCharactersAreReadInTheLocalesCharacterSet) {
    // One byte or one UTF-8 sequence per character: no key after it is lost.
    struct Case {
        const char* codeset;
        std::string bytes;
        // Codes in page 437, the set that the fields store, whatever the terminal sent.
        std::vector<std::uint8_t> codes;
    } cases[] = {
        {"UTF-8",
         "Caf\xC3\xA9"
         "abc",
         {'C', 'a', 'f', 0x82, 'a', 'b', 'c'}},
        {"ISO-8859-1",
         "Caf\xE9"
         "abc",
         {'C', 'a', 'f', 0x82, 'a', 'b', 'c'}},
        {"ISO-8859-1", "\xE8\xFC\xA0", {0x8A, 0x81, 0xFF}},  // è, ü, the no-break space
        {"ISO-8859-1",
         "a\x9B"
         "b",
         {'a', 'b'}},                    // a C1 control is no key
        {"ISO-8859-1", "\xBE!", {'!'}},  // ¾: code page 437 has none
        {"KOI8-R",
         "\x80\x95\xFE"
         "z",
         {0xC4, 0xF9, 'z'}},  // ─, ∙, and Ч, which it lacks
        {"ANSI_X3.4-1968",
         "Caf\xE9"
         "abc",
         {'C', 'a', 'f', 'a', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        ScreenCharset charset(c.codeset);
        std::vector<KeyEvent> keys;
        // Passes false, so a byte taken for the start of a longer sequence would be held back and
        // the count would fall short. E9h is "é" in ISO-8859-1 but opens a sequence of three bytes
        // in UTF-8, and read that way it would swallow the "ab" after it.
        EXPECT_EQ(ParseTerminalKeys(c.bytes, false, keys, charset), c.bytes.size()) << c.codeset;
        std::vector<std::uint8_t> codes;
        for (const KeyEvent& key : keys) {
            EXPECT_EQ(key.scan, 0) << c.codeset;
            codes.push_back(key.code);
        }
        EXPECT_EQ(codes, c.codes) << c.codeset << ": " << testing::PrintToString(c.bytes);
    }
}

// The whole text has to be a number from 0 to 60000. A sign, an exponent, a unit, an empty value
// or one too large gives the default of 100. "0" is valid and means no wait.
TEST(TerminalKeys, ALoneEscWaitsAsLongAsEscdelaySays) {
    struct Case {
        const char* escdelay;
        int milliseconds;
    } cases[] = {
        {nullptr, 100},
        {"", 100},
        {"400", 400},
        {"0", 0},
        {"25", 25},
        {"60000", 60000},
        {"60001", 100},
        {"-5", 100},
        {"1e3", 100},
        {"200ms", 100},
        {"99999999999999999999", 100},
    };
    // The message tests for null first, because the unset case can't be printed as a string.
    for (const Case& c : cases)
        EXPECT_EQ(EscapeDelay(c.escdelay), c.milliseconds) << (c.escdelay ? c.escdelay : "unset");
    EXPECT_EQ(DefaultEscapeDelay, 100);
}

namespace {

// A page of blanks in light grey on black, with text from column 1 of rows.
std::array<std::uint8_t, TextPageBytes> PageWith(const std::vector<std::pair<int, std::string>>& rows) {
    // Each byte of the text goes into one cell as it is, so callers write frame characters as code
    // page 437 bytes. A text over 80 bytes would run on into the next row.
    std::array<std::uint8_t, TextPageBytes> page{};
    for (int i = 0; i < TextPageBytes; i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x07;
    }
    for (const auto& [row, text] : rows)
        for (std::size_t i = 0; i < text.size(); ++i)
            page[((row - 1) * ScreenColumns + static_cast<int>(i)) * 2] = static_cast<std::uint8_t>(text[i]);
    return page;
}

}  // namespace

TEST(TerminalRows, APageRowShowsWhereTheTerminalHasRoomForIt) {
    // With 25 rows or more a page row keeps its number. With 24, rows 1 to 23 keep theirs, row 24
    // gives 0 for not shown, and row 25 moves up to 24 so that the key hints stay visible.
    struct Case {
        int pageRow, terminalRows, shownOn;
    } cases[] = {
        {1, 25, 1},   {23, 25, 23}, {24, 25, 24}, {25, 25, 25}, {1, 24, 1},   {13, 24, 13},
        {23, 24, 23}, {24, 24, 0},  {25, 24, 24}, {24, 50, 24}, {25, 50, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalRow(c.pageRow, c.terminalRows), c.shownOn) << "row " << c.pageRow << " of " << c.terminalRows;
}

TEST(TerminalWriter, OnATerminalOf24RowsRow24IsLeftOutAndRow25IsTheLastLine) {
    auto page = PageWith({{23, "twenty-three"}, {24, "twenty-four"}, {25, "Press F5"}});
    struct Case {
        int terminalRows;
        bool row24Sent;
        const char* row25At;
        const char* cursorAt;
    } cases[] = {{25, true, "\x1b[25;1H", "\x1b[25;5H"}, {24, false, "\x1b[24;1H", "\x1b[24;5H"}};
    for (const Case& c : cases) {
        // A new writer has sent nothing yet, so its first update contains every row that the
        // terminal can show.
        TerminalWriter writer(Utf8Charset(), c.terminalRows);
        CursorState cursor{5, 25, true, true};
        std::string sent = writer.Update(page.data(), cursor);
        EXPECT_NE(sent.find("\x1b[23;1Htwenty-three"), std::string::npos) << c.terminalRows;
        EXPECT_EQ(sent.find("twenty-four") != std::string::npos, c.row24Sent) << c.terminalRows;
        EXPECT_NE(sent.find(std::string(c.row25At) + "Press F5"), std::string::npos) << c.terminalRows;
        // No move may go below the last row: with 24 rows, ESC [ 25 ; must not occur.
        EXPECT_EQ(sent.find("\x1b[" + std::to_string(c.terminalRows + 1) + ";"), std::string::npos) << c.terminalRows;
        // The cursor on row 25 stands on the terminal's last row.
        EXPECT_TRUE(sent.ends_with(std::string(c.cursorAt) + "\x1b[4 q\x1b[?25h")) << c.terminalRows;
        // A change in the hidden row sends nothing at all.
        page[(23 * ScreenColumns) * 2] = 'T';
        // Row 24 begins at cell 23 * 80 = 1840. With 25 rows the "T" has to be sent. With 24 the
        // update is empty, without even a cursor move.
        EXPECT_EQ(writer.Update(page.data(), cursor).empty(), !c.row24Sent) << c.terminalRows;
        // The page is shared by both cases, so the letter is put back for the next one.
        page[(23 * ScreenColumns) * 2] = 't';
    }
}

// Without UTF-8 the double frame is drawn with the single lines of the DEC set, between ESC ( 0
// and ESC ( B. The full block becomes a blank in reverse video and the upper half block the DEC
// pattern "a". A letter that the set lacks becomes "?". In the page above the cases, BAh and "a"
// are separate literals, because "\xBAa" would be read as one hex number.
TEST(TerminalWriter, OutsideUtf8TheFrameIsDrawnInDecSpecialGraphics) {
    // ╔═╗ é █ ▀ ─, then ║ and a letter on the next row.
    auto page = PageWith({{1, "\xC9\xCD\xBB \x82 \xDB \xDF \xC4"},
                          {2,
                           "\xBA"
                           "a"}});
    struct Case {
        const char* codeset;
        std::vector<std::string> sent;  // in this order
    } cases[] = {
        {"UTF-8", {"╔═╗ é ", "█ ▀ ─", "\x1b[2;1H║a"}},
        {"ISO-8859-1",
         {"\x1b(0lqk\x1b(B \xE9 ", "\x1b[0;37;40;7m \x1b[0;37;40m \x1b(0a\x1b(B \x1b(0q", "\x1b[2;1H\x1b(0x\x1b(Ba"}},
        {"ANSI_X3.4-1968",
         {"\x1b(0lqk\x1b(B ? ", "\x1b[0;37;40;7m \x1b[0;37;40m \x1b(0a\x1b(B \x1b(0q", "\x1b[2;1H\x1b(0x\x1b(Ba"}},
    };
    for (const Case& c : cases) {
        ScreenCharset charset(c.codeset);
        TerminalWriter writer(charset);
        std::string sent = writer.Update(page.data(), CursorState{1, 1, false, true});
        std::size_t at = 0;
        for (const std::string& part : c.sent) {
            // Searches on from the previous match, so the parts have to appear in this order but
            // may have other output between them.
            at = sent.find(part, at);
            ASSERT_NE(at, std::string::npos) << c.codeset << ": " << testing::PrintToString(part) << " in "
                                             << testing::PrintToString(sent.substr(0, 120));
        }
        // The switch to the DEC set has to occur in the other sets and must not occur in UTF-8.
        EXPECT_EQ(sent.find("\x1b(0") == std::string::npos, charset.Utf8()) << c.codeset;
        // Every update leaves the terminal in its ASCII set.
        if (!charset.Utf8()) {
            EXPECT_LT(sent.rfind("\x1b(0"), sent.rfind("\x1b(B")) << c.codeset;
        }
    }
}

TEST(TerminalWriter, NoSetOtherThanUtf8GetsAControlOrC1Byte) {
    std::array<std::uint8_t, TextPageBytes> page{};
    for (int i = 0; i < TextPageBytes; i += 2) {
        // The cast wraps at 256, so the 2000 cells run through all the byte values more than seven
        // times.
        page[i] = static_cast<std::uint8_t>(i / 2);  // every byte, in every colour
        // Changes every third cell and reaches 666 before the cast, so all 256 attributes occur,
        // each with several characters.
        page[i + 1] = static_cast<std::uint8_t>(i / 2 / 3);
    }
    for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252"}) {
        ScreenCharset charset(codeset);
        std::string sent = TerminalWriter(charset).Update(page.data(), CursorState{1, 1, true, true});
        for (unsigned char b : sent) {
            // ESC is the one control byte allowed, since it opens the sequences. CR and LF fail as
            // well, so rows have to be reached by cursor moves. 80h to 9Fh is barred even for
            // KOI8-R and CP1252, which have printable characters there, because a terminal may
            // take those bytes as C1 controls.
            EXPECT_TRUE(b == 0x1B || (b >= 0x20 && b != 0x7F && (b < 0x80 || b > 0x9F))) << codeset << ": " << int(b);
            if (std::string_view(codeset) == "ANSI_X3.4-1968") {
                // Plain ASCII has no upper half, so what it lacks has to arrive as "?" or through
                // the DEC set.
                EXPECT_LT(b, 0x80) << int(b);
            }
        }
    }
}
