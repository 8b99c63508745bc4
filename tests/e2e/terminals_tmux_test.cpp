// The installer on the terminals sysops use, driven in tmux with each
// terminal's own bytes (send-keys -H): 80 x 24, PuTTY's keys, a slow link,
// terminals without cursor addressing, and locales that are not UTF-8.
#include "tests/support/installer_answers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace testing_support;

namespace {

// The path of the installer's binary, set by the build; each use passes it through ShellQuote, as
// the line is typed into a shell.
const std::string kInstall = INSTALL_BIN;

// Existing directories for the first two questions, then the other lines.
const std::string kConfiguration =
    "IN\\\r\nIN\\\r\nOld BBS\r\n1:2/3\r\n1:2/4\r\nFILES\r\nSysop\r\nOrigin\r\nc1\r\nc2\r\n\r\n";

// A node whose quillox.cfg holds the given first lines over kConfiguration's.
void MakeNode(const TempDir& dir, const std::vector<std::string>& firstLines = {}) {
    std::filesystem::create_directories(dir / "in");
    std::vector<std::string> lines = SplitCrLf(kConfiguration);
    // std::copy overwrites lines and does not lengthen the vector, so firstLines must not hold
    // more lines than kConfiguration; the callers here pass at most three.
    std::copy(firstLines.begin(), firstLines.end(), lines.begin());
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(dir / "quillox.cfg", text);
}

// Starts the installer; exit.txt receives its exit code.
void StartInstaller(TmuxSession& tmux, const std::string& environment = "") {
    // The assignments stand before the command, so they hold for the installer alone. The shell in
    // the pane expands $? after the installer has ended, so a filled exit.txt also tells that the
    // run is over.
    tmux.SendKeys(environment + " " + ShellQuote(kInstall) + "; echo \"exit=$?\" > exit.txt", true);
    tmux.SendKeys("Enter");
    // A fatal assertion leaves only this helper, which has to return void for it; the calling test
    // goes on to its own next check.
    ASSERT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
}

// Bytes exactly as a terminal sends them ("1b 4f 44").
void SendBytes(TmuxSession& tmux, const std::string& hex) { tmux.SendKeys("-H " + hex); }

// The field under every question: row 13, columns 12 to 67.
std::string Field(const TmuxSession& tmux) {
    std::vector<std::vector<std::string>> cells = tmux.Cells();
    std::string field;
    // A screen with fewer than 13 rows gives an empty field, so a caller that polls just tries
    // again.
    if (cells.size() < 13) return field;
    // Indexes 11 to 66 are columns 12 to 67. Each cell is a string of its own, so a character of
    // several bytes still counts as one column.
    for (std::size_t column = 11; column < 67 && column < cells[12].size(); ++column) field += cells[12][column];
    return field;
}

// Waits for content and not for the name alone: the shell creates the target of a redirection
// before the command has written to it.
bool WaitForFile(const TmuxSession& tmux, const std::filesystem::path& file) {
    return tmux.WaitUntil([&](const std::string&) { return !ReadFile(file).empty(); });
}

}  // namespace

// Both heights are run in full first and compared afterwards. Only row 24 of the tall screen has
// no partner: rows 1 to 23 must be equal, and the last row of one must equal the last row of the
// other.
TEST(InstallerTerminals, At80x24ThePageShowsWithoutRow24AndWithTheKeyLineLast) {
    // The same run at 80 x 25 and at 80 x 24: the welcome screen and the
    // first question, coloured row by row, and the cursor.
    struct Screens {
        std::vector<std::string> welcome, question;
        // Column first, then row, both counted from 1.
        std::pair<int, int> cursor;
    } seen[2];
    for (int rows : {25, 24}) {
        TempDir dir;
        MakeNode(dir);
        TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
        tmux.Resize(80, rows);
        StartInstaller(tmux);
        // 25 rows go to seen[0] and 24 rows to seen[1], which the names tall and short24 rely on
        // below.
        Screens& screens = seen[25 - rows];
        screens.welcome = tmux.CaptureRows(true);
        tmux.SendKeys("Space");
        ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
        // The key line stands in the last row; waiting for it as well as for the question keeps a
        // half-drawn page out of the capture.
        ASSERT_TRUE(tmux.WaitFor("Press F5 to Shell to DOS")) << tmux.Capture();
        screens.question = tmux.CaptureRows(true);
        screens.cursor = tmux.Cursor();
        // The comparisons below index up to row 24 of the tall screen and row 23 of the short one,
        // so a capture of another size has to end the test here.
        ASSERT_EQ(screens.welcome.size(), static_cast<std::size_t>(rows));
        ASSERT_EQ(screens.question.size(), static_cast<std::size_t>(rows));
    }
    const Screens& tall = seen[0];
    const Screens& short24 = seen[1];
    for (std::size_t row = 0; row < 23; ++row) {
        EXPECT_EQ(short24.welcome[row], tall.welcome[row]) << "welcome row " << row + 1;
        EXPECT_EQ(short24.question[row], tall.question[row]) << "question row " << row + 1;
    }
    // Index 23 is the last row at 24 rows and index 24 the last one at 25.
    EXPECT_EQ(short24.welcome[23], tall.welcome[24]);
    EXPECT_EQ(short24.question[23], tall.question[24]);
    // Two blank rows would be equal too, so the text itself is looked for.
    EXPECT_NE(short24.welcome[23].find("Press Any Key to Continue"), std::string::npos) << short24.welcome[23];
    EXPECT_NE(short24.question[23].find("Press F5 to Shell to DOS"), std::string::npos) << short24.question[23];
    EXPECT_EQ(short24.cursor, tall.cursor);
    // Column 12 of row 13 is the first cell of the answer field; equality alone would also accept
    // two cursors that are wrong in the same way.
    EXPECT_EQ(short24.cursor, std::make_pair(12, 13));
}

// Each case misses the minimum in one direction by one: 79 columns with rows to spare, then 23
// rows with just enough columns.
TEST(InstallerTerminals, ANarrowerOrLowerTerminalGetsTheSizeMessageUntilItIsLargeEnough) {
    struct Case {
        int columns, rows;
    } cases[] = {{79, 25}, {80, 23}};
    for (const Case& c : cases) {
        TempDir dir;
        MakeNode(dir);
        TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
        tmux.Resize(c.columns, c.rows);
        // StartInstaller cannot be used here, as it waits for the welcome screen, which must not
        // appear yet.
        tmux.SendKeys(ShellQuote(kInstall), true);
        tmux.SendKeys("Enter");
        const std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
        ASSERT_TRUE(tmux.WaitFor("needs a terminal of at least 80 x 24")) << size << "\n" << tmux.Capture();
        EXPECT_NE(tmux.Capture().find("this one has " + size + "."), std::string::npos) << tmux.Capture();
        EXPECT_EQ(tmux.Capture().find("Press Any Key to Continue"), std::string::npos) << size;
        // The same run goes on: growing to exactly 80 x 24 must be enough to replace the message
        // by the welcome screen.
        tmux.Resize(80, 24);
        EXPECT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << size << "\n" << tmux.Capture();
    }
}

// The field starts in column 12, so ALPHA stands at 12, BETA at 12 + 6 = 18 and GAMMA at 18 + 5 =
// 23; these are the stops of the word keys.
TEST(InstallerTerminals, PuttysCtrlArrowsMoveByWordsAndPlainArrowsByOneCharacter) {
    TempDir dir;
    MakeNode(dir, {"ALPHA BETA GAMMA"});
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    // The pane in application cursor mode, as a program before us left it:
    // tmux would send ESC O D for Left there.
    tmux.SendKeys("printf '\\033[?1h'", true);
    tmux.SendKeys("Enter");
    // The mode must be seen switched on first; otherwise the 0 expected after the start would not
    // show that the installer switched it off.
    ASSERT_TRUE(tmux.WaitUntil(
        [&](const std::string&) { return tmux.Tmux("display -p -t main '#{keypad_cursor_flag}'") == "1\n"; }));
    StartInstaller(tmux);
    tmux.SendKeys("Space");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    // In normal mode tmux sends ESC [ D for Left, which leaves ESC O D free to mean PuTTY's
    // Ctrl+Left.
    EXPECT_EQ(tmux.Tmux("display -p -t main '#{keypad_cursor_flag}'"), "0\n");

    // The keys build on each other: every column follows from where the key before left the
    // cursor. Left from 18 gives 17, the blank after ALPHA, and the next word key goes back from
    // there to 12.
    struct Key {
        const char* terminal;
        const char* bytes;  // hex, or a tmux key name after "key "
        int column;         // where the cursor stands then
    } keys[] = {
        {"PuTTY Ctrl+Right", "1b 4f 43", 18},
        {"PuTTY Ctrl+Right", "1b 4f 43", 23},
        {"PuTTY Ctrl+Left", "1b 4f 44", 18},
        {"tmux Left", "key Left", 17},
        {"xterm Ctrl+Left", "1b 5b 31 3b 35 44", 12},
        {"rxvt Ctrl+Right", "1b 4f 63", 18},
        {"rxvt Ctrl+Left", "1b 4f 64", 12},
        {"xterm Right", "1b 5b 43", 13},
        {"tmux Right", "key Right", 14},
    };
    for (const Key& key : keys) {
        std::string bytes = key.bytes;
        // "key Left" becomes Left, which tmux encodes by the pane's mode; the other entries go out
        // as the very bytes given.
        if (bytes.starts_with("key ")) tmux.SendKeys(bytes.substr(4));
        else SendBytes(tmux, bytes);
        // Neighbouring entries expect different columns, so the wait cannot be satisfied by the
        // position the previous key left.
        EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Cursor().first == key.column; }))
            << key.terminal << ": column " << tmux.Cursor().first << ", not " << key.column;
    }
    // The keys have only moved the cursor: no part of a sequence ended up in the field as text.
    EXPECT_TRUE(Field(tmux).starts_with("ALPHA BETA GAMMA ")) << Field(tmux);

    // At the end the cursor key mode stays normal, as a shell expects.
    tmux.SendKeys("C-y");
    tmux.SendKeys("IN\\", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your TIC file directory")) << tmux.Capture();
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the Name of your BBS or organisation")) << tmux.Capture();
    tmux.SendKeys("Enter");
    KeepTheRemainingAnswersAndSave(tmux);
    // The shell writes this file after the installer's end, so the mode read below is the one the
    // installer left behind.
    ASSERT_TRUE(WaitForFile(tmux, dir / "exit.txt")) << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=0\n");
    EXPECT_EQ(tmux.Tmux("display -p -t main '#{keypad_cursor_flag}'"), "0\n");
}

// The pause between the two parts is 150 ms and ESCDELAY allows 400 ms, so the parts must still be
// joined to one Left.
TEST(InstallerTerminals, AnEscAndTheRestOfItsSequenceApartAreOneKeyWithinEscdelay) {
    TempDir dir;
    MakeNode(dir);
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8 ESCDELAY=400");
    StartInstaller(tmux);
    tmux.SendKeys("Space");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    tmux.SendKeys("End");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Cursor().first == 15; }));

    // Left as a slow link delivers it: ESC, and "[D" 150 ms later.
    SendBytes(tmux, "1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    SendBytes(tmux, "5b 44");
    tmux.SendKeys("x", true);
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return Field(tmux).starts_with("INx\\ "); }))
        << "[" << Field(tmux) << "]";
    // The insertion at column 14 has moved the cursor on by one.
    EXPECT_EQ(tmux.Cursor().first, 15);
}

TEST(InstallerTerminals, ATerminalWithoutCursorAddressingIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    MakeNode(dir);
    // The entry can clear the screen and return the carriage but has no cup, so this terminal is
    // known to terminfo and still cannot place the cursor.
    ASSERT_TRUE(CompileTerminfo(dir / "terminfo",
                                "sysop-glass|a terminal without cursor addressing,\n"
                                "\tcols#80, lines#24,\n\tclear=^L, cr=\\r,\n"));
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    struct Case {
        const char* terminal;
        std::string environment;
        // What the refusal has to say about TERM in this case.
        const char* named;
    } cases[] = {
        {"dumb", "env TERM=dumb", "TERM=dumb"},
        {"none", "env -u TERM", "TERM is not set"},
        {"no cup", "env TERM=sysop-glass TERMINFO=" + ShellQuote((dir / "terminfo").string()), "TERM=sysop-glass"},
    };
    for (const Case& c : cases) {
        // Files left by the case before would satisfy the waits at once and be compared in place
        // of the new ones.
        for (const char* file : {"before.txt", "after.txt", "err.txt", "exit.txt", "written.bin"})
            std::filesystem::remove(dir / file);
        tmux.SendKeys("clear; stty -g > before.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(WaitForFile(tmux, dir / "before.txt")) << c.terminal;
        // Recording starts after before.txt is filled, when clear has already run: its escape
        // sequences would otherwise count as the installer's.
        tmux.RecordOutput(dir / "written.bin");
        // env can also remove TERM altogether, which a plain assignment cannot. The error text
        // goes to a file, so the record shows only what reached the terminal.
        tmux.SendKeys(c.environment + " " + ShellQuote(kInstall) + " 2> err.txt; echo $? > exit.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(WaitForFile(tmux, dir / "exit.txt")) << c.terminal << "\n" << tmux.Capture();
        tmux.StopRecording();
        tmux.SendKeys("stty -g > after.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(WaitForFile(tmux, dir / "after.txt")) << c.terminal;

        EXPECT_EQ(ReadFile(dir / "exit.txt"), "1\n") << c.terminal;
        std::string refusal = ReadFile(dir / "err.txt");
        // Exactly one line feed: the refusal is a single line.
        EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;
        EXPECT_NE(refusal.find(c.named), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("needs a terminal with cursor addressing"), std::string::npos) << refusal;
        std::string written = ReadFile(dir / "written.bin");
        // The shell's echo of the typed command contains this name; an empty record would pass the
        // next check without showing anything.
        EXPECT_NE(written.find("exit.txt"), std::string::npos) << c.terminal;  // the record holds the run
        EXPECT_EQ(written.find('\x1b'), std::string::npos) << c.terminal << ": " << testing::PrintToString(written);
        // stty -g prints all terminal settings in one comparable line, so equal files mean that no
        // mode was left changed.
        EXPECT_EQ(ReadFile(dir / "after.txt"), ReadFile(dir / "before.txt")) << c.terminal;
    }
}

namespace {

// Both ends belong to the range. The casts matter where char is signed: E9h would be -23 there and
// compare as less than 80h.
bool HasByteIn(const std::string& bytes, unsigned char low, unsigned char high) {
    return std::any_of(bytes.begin(), bytes.end(), [&](char b) {
        return static_cast<unsigned char>(b) >= low && static_cast<unsigned char>(b) <= high;
    });
}

// An empty string gives 0. The cast keeps bytes from 80h up above the ASCII ones where char is
// signed.
unsigned char HighestByte(const std::string& bytes) {
    unsigned char highest = 0;
    for (char b : bytes) highest = std::max(highest, static_cast<unsigned char>(b));
    return highest;
}

}  // namespace

TEST(InstallerTerminals, OutsideUtf8TheLocalesSetIsWrittenAndRead) {
    TempDir dir;
    // The locale is compiled into the test's own directory, to which LOCPATH points, so the test
    // does not depend on the locales installed on the machine.
    ASSERT_TRUE(BuildLocale(dir / "locales", "fr_FR", "ISO-8859-1")) << "localedef (package locales)";
    struct Case {
        const char* locale;
        std::string environment;
        // The largest byte the locale's character set allows in the output: 7Fh for ASCII, FFh for
        // ISO-8859-1.
        unsigned char highestByte;
        std::string bbsName;  // the stored "Café-crème" as written
    } cases[] = {
        {"C", "", 0x7F, "Caf?-cr?me"},
        {"ISO-8859-1", "LOCPATH=" + ShellQuote((dir / "locales").string()) + " LANG=fr_FR.ISO-8859-1", 0xFF,
         "Caf\xE9-cr\xE8me"},
    };
    for (const Case& c : cases) {
        TempDir node;
        // The third line is the BBS name. It is stored with the DOS codes 82h for é and 8Ah for è,
        // which must be converted and not passed on.
        MakeNode(node, {"IN\\", "IN\\", "Caf\x82-cr\x8Ame"});
        TmuxSession tmux(node.path(), c.environment);
        // Recording begins before the installer does, so the checks on bytes cover the welcome
        // screen too.
        tmux.RecordOutput(node / "written.bin");
        StartInstaller(tmux);
        // The welcome screen: the frame in DEC Special Graphics (tmux shows
        // its letters, and marks them with SO and SI), every full block a
        // blank in reverse video, and no character left as "?".
        std::string welcome = tmux.Capture();
        // In that character set l and k are the upper corners, q is the horizontal line and x the
        // vertical one.
        EXPECT_NE(welcome.find("l" + std::string(48, 'q') + "k"), std::string::npos) << c.locale << "\n" << welcome;
        EXPECT_NE(welcome.find("x  Welcome to Quillox's installation program,"), std::string::npos) << welcome;
        // Checked on this page only: under C the BBS name later rightly shows "?" for its accented
        // letters.
        EXPECT_EQ(welcome.find('?'), std::string::npos) << c.locale << "\n" << welcome;
        std::string coloured = tmux.Capture(true);
        EXPECT_NE(coloured.find("\x0el" + std::string(48, 'q') + "k"), std::string::npos) << c.locale;
        EXPECT_NE(coloured.find("\x1b[7m"), std::string::npos) << c.locale;

        tmux.SendKeys("Space");
        ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
        tmux.SendKeys("Enter");
        ASSERT_TRUE(tmux.WaitFor("Enter the full path to your TIC file directory")) << tmux.Capture();
        tmux.SendKeys("Enter");
        ASSERT_TRUE(tmux.WaitFor("Enter the Name of your BBS or organisation")) << tmux.Capture();
        // The record is searched and not the screen, because it holds the bytes as the installer
        // wrote them.
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) {
            return ReadFile(node / "written.bin").find(c.bbsName) != std::string::npos;
        })) << c.locale;
        std::string written = ReadFile(node / "written.bin");
        // In ISO-8859-1 these are control codes. The stored 82h and 8Ah lie in this range as well,
        // so a name written without conversion would show up here.
        EXPECT_FALSE(HasByteIn(written, 0x80, 0x9F)) << c.locale;
        EXPECT_LE(HighestByte(written), c.highestByte) << c.locale;

        // "Caf", a Latin-1 "é", "abc": the é is one character, which the
        // field does not take, and no key after it is lost.
        tmux.SendKeys("C-y");
        tmux.SendKeys("Caf", true);
        // Sent as one raw byte, which in UTF-8 would be only the beginning of a character.
        SendBytes(tmux, "e9");
        tmux.SendKeys("abc", true);
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return Field(tmux).starts_with("Cafabc "); }))
            << c.locale << ": [" << Field(tmux) << "]";
        tmux.SendKeys("Enter");
        KeepTheRemainingAnswersAndSave(tmux);
        ASSERT_TRUE(WaitForFile(tmux, node / "exit.txt")) << tmux.Capture();
        EXPECT_EQ(ReadFile(node / "exit.txt"), "exit=0\n");
        std::vector<std::string> saved = SplitCrLf(ReadFile(node / "quillox.cfg"));
        // The BBS name is read as the third line, so a shorter file must end the test first.
        ASSERT_GE(saved.size(), 3u);
        EXPECT_EQ(saved[2], "Cafabc") << c.locale;
        tmux.StopRecording();
        // Read again, because the record has grown by the edited field, the remaining questions
        // and the installer's end.
        written = ReadFile(node / "written.bin");
        EXPECT_FALSE(HasByteIn(written, 0x80, 0x9F)) << c.locale;
        EXPECT_LE(HighestByte(written), c.highestByte) << c.locale;
    }
}
