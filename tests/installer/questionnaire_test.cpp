// Loading, asking and saving "quillox.cfg".
#include "installer/installer_run.h"
#include "installer/questionnaire.h"
#include "tests/support/key_script.h"
#include "tests/support/panel_watch.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace installer;
using testing_support::CtrlZText;
using testing_support::KeyScript;
using testing_support::PressKeys;
using testing_support::ReadFile;
using testing_support::ScriptedConsole;
using testing_support::SplitCrLf;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Every line gets its own CR LF, the last one too, so {"a", ""} becomes "a\r\n\r\n" and an empty
// list becomes an empty file.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The order is that of the file, and the tests index into it: 2 is the board name, 5 the echo
// area, 9 the second comment and 10 the reset-date line. Whatever a test appends starts at index
// 11, the twelfth line, which is where the area lines begin. The echo area is in lower case on
// purpose of use: a run through the questions turns it into "FILES".
std::vector<std::string> ElevenValues(const std::string& inbound, const std::string& tic) {
    return {inbound, tic, "My Board", "2:250/10", "2:250/1", "files", "Joe Sysop", "My origin", "c one", "c two", ""};
}

}  // namespace

// Values are found by position alone: with the lines a to j, the third gives the board name "c"
// and the sixth the echo area "f". A line that is missing reads as empty instead of leaving the
// default in place, and a value of 300 characters is cut to 255. From the twelfth line on, blank
// lines count as area lines and keep their place.
TEST(LoadConfiguration, ShortLongDamagedAndExtraLines) {
    TempDir dir;
    testing_support::InDirectory here(dir.path());
    struct Case {
        const char* name;
        std::string file;
        std::string boardName, echoArea, resetDate;
        std::vector<std::string> areaLines;
    } cases[] = {
        {"missing lines", "in\\\r\ntic\\\r\nBoard\r\n", "Board", "", "", {}},
        {"extra lines kept in order",
         Lines({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "RESETDATE", "AREA X one", "", "AREA Y two"}),
         "c",
         "f",
         "RESETDATE",
         {"AREA X one", "", "AREA Y two"}},
        {"Ctrl-Z ends the file", "a\r\nb\r\nc\r\n" + CtrlZText + "d\r\n", "c", "", "", {}},
        {"Unix line ends", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nAREA Z\n", "c", "f", "k", {"AREA Z"}},
        {"a long value", "a\r\nb\r\n" + std::string(300, 'L') + "\r\nd\r\n", std::string(255, 'L'), "", "", {}},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "quillox.cfg", c.file);
        // InstallerConfig is shared by all the cases, so it is reset before each load; otherwise a
        // value from the case before could pass for one just read.
        SetConfigDefaults();
        LoadConfiguration();
        EXPECT_EQ(InstallerConfig.BoardName.str(), c.boardName) << c.name;
        EXPECT_EQ(InstallerConfig.ResetDateLine.str(), c.resetDate) << c.name;
        EXPECT_EQ(InstallerConfig.EchoArea.str(), c.echoArea) << c.name;
        EXPECT_EQ(InstallerConfig.AreaLines, c.areaLines) << c.name;
    }
}

TEST(LoadConfiguration, ManyAndLongAreaLinesAllComeBack) {
    TempDir dir;
    // LoadConfiguration takes no path and reads "quillox.cfg" from the current directory. This
    // object is declared after the temporary directory and so is destroyed before it.
    testing_support::InDirectory here(dir.path());
    std::vector<std::string> lines = ElevenValues("in\\", "tic\\");
    // The lengths grow with i: the last line is "AREA A39 " and 390 letters, 399 characters in
    // all. That is beyond the 255 at which one of the first values is cut, so comparing the last
    // line shows that area lines have no such limit.
    for (int i = 0; i < 40; ++i) lines.push_back("AREA A" + std::to_string(i) + " " + std::string(i * 10, 'd'));
    WriteFile(dir / "quillox.cfg", Lines(lines));
    SetConfigDefaults();
    LoadConfiguration();
    EXPECT_EQ(InstallerConfig.AreaLines.size(), 40u);
    EXPECT_EQ(InstallerConfig.AreaLines.back(), lines.back());
}

TEST(RunQuestionnaire, EnterOnEveryQuestionKeepsTheValuesAndWritesThemBack) {
    TempDir dir;
    // Enter on the two path questions is accepted only if the directories exist, so both are made
    // before the run.
    std::filesystem::create_directories(dir / "fd/in");
    std::filesystem::create_directories(dir / "fd/tic");
    testing_support::InDirectory here(dir.path());
    std::vector<std::string> lines = ElevenValues("fd\\in\\", "fd/tic/");
    lines[9] = std::string(100, 'x');  // a second comment longer than the field
    // Any text may stand in the eleventh line: the answer to the reset question replaces it, here
    // with RESETDATE.
    lines[10] = "whatever";
    lines.push_back("AREA FILES Announced files");
    lines.push_back("");
    lines.push_back("AREA UTILS Tools");
    WriteFile(dir / "quillox.cfg", Lines(lines));

    ScriptedConsole console;
    // One key leaves the welcome screen, ten Enters accept the ten text fields, and the two
    // letters answer the questions about resetting the date and saving. A question added or
    // removed shifts every key after it.
    PressKeys(console, "x{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}yy");
    RunInstaller();
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
    std::vector<std::string> expected = {
        "fd\\in\\",  "fd/tic/",         "My Board", "2:250/10",           "2:250/1",   "FILES",
        "Joe Sysop", "My origin",       "c one",    std::string(80, 'x'), "RESETDATE", "AREA FILES Announced files",
        "",          "AREA UTILS Tools"};
    EXPECT_EQ(saved, expected);
    // Checked on the raw bytes, so that the last line must have its CR LF too.
    EXPECT_TRUE(ReadFile(dir / "quillox.cfg").ends_with("Tools\r\n"));
    // Nothing else is left beside it.
    EXPECT_EQ(testing_support::ListDirectory(dir.path()), (std::vector<std::string>{"fd", "quillox.cfg"}));
}

TEST(RunQuestionnaire, NoToSavingLeavesTheFileAlone) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    testing_support::InDirectory here(dir.path());
    // The lower-case "files" in these values would be saved as "FILES", so an unwanted save shows
    // up as a difference.
    std::string original = Lines(ElevenValues("IN\\", "IN\\")) + "AREA KEEP\r\n";
    WriteFile(dir / "quillox.cfg", original);
    ScriptedConsole console;
    std::vector<std::string> questions;
    console.beforeKey = [&] {
        std::string row = ScriptedConsole::RowText(11, 11, 68);
        // On a blank row the search gives npos and this erases everything; the next line then
        // finds npos again, and npos + 1 wraps to 0, which is a valid position in an empty string.
        row.erase(0, row.find_first_not_of(' '));
        row.erase(row.find_last_not_of(' ') + 1);
        // The hook runs before every key, so a question that is still on the screen is recorded
        // once only.
        if (questions.empty() || questions.back() != row) questions.push_back(row);
    };
    PressKeys(console, "x{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}nn");
    RunInstaller();
    EXPECT_EQ(ReadFile(dir / "quillox.cfg"), original);
    std::vector<std::string> asked = {
        "Enter the full path to your inbound file directory",
        "Enter the full path to your TIC file directory",
        "Enter the Name of your BBS or organisation",
        "Enter the origin node address as in '1:234/567'",
        "Enter the destination nodes address as in '1:234/567'",
        "Enter the name for the echo area or NETMAIL for netmail",
        "Enter the name of the originator or BBS's sysop",
        "Enter the Origin line for the echomail messages only.",
        "Enter the 1st of the 2 comment lines",
        "Enter the 2nd of the 2 comment lines",
        "Do you wish to reset the date of incoming file (y/n)",
        "Do you wish to save this configuration (y/n)",
    };
    // The welcome screen has no panel row; the questions follow it in order.
    ASSERT_GE(questions.size(), asked.size());
    // Only the last twelve rows are compared, as others may come before them. The size check above
    // must stay first, since stepping back past the beginning of the vector is undefined.
    EXPECT_EQ(std::vector<std::string>(questions.end() - 12, questions.end()), asked);
}

TEST(RunQuestionnaire, NewConfigurationFromTheDefaults) {
    TempDir dir;
    std::filesystem::create_directories(dir / "fd/in");
    testing_support::InDirectory here(dir.path());
    ScriptedConsole console;
    std::string in = dir.str() + "/fd/in";
    PressKeys(console, "x2{CtrlY}" + in + "{Enter}{CtrlY}" + in +
                           "{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}ny");
    RunInstaller();
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
    ASSERT_EQ(saved.size(), 11u);
    EXPECT_EQ(saved[0], in + "/");
    EXPECT_EQ(saved[5], "USRCHAT");
    // The escape ends at the "r", which is no hex digit, so a single byte 8A is expected in the
    // file.
    EXPECT_EQ(saved[9], "Ces filli\x8Ares sont disponible pour demande automatique.");
    EXPECT_EQ(saved[10], "");
}

// Files with fewer than eleven lines are filled up to eleven when saved; longer ones keep their
// count, as with 11 values and 100 area lines giving 111. The strings with NUL bytes need their
// explicit length, 19 for the second, because a plain literal would end at the first NUL.
TEST(SaveConfiguration, DamagedFilesLoadAndLoseNoLineWhenSaved) {
    std::string megabyteAreaLine = "AREA BIG " + std::string(1 << 20, 'b');
    struct Case {
        const char* name;
        std::string file;
        std::size_t savedLines;
    } cases[] = {
        {"binary garbage", std::string("\x01\x02\xff\xfe garbage \x80\x81", 15) + "\r\n\x7f\r\n", 11},
        {"NUL bytes kept", std::string("in\0\\\r\ntic\\\r\nB\0ard\r\n", 19), 11},
        {"a megabyte area line", Lines(ElevenValues("in\\", "tic\\")) + megabyteAreaLine + "\r\nAREA LAST\r\n", 13},
        {"CR only", "a\rb\rc\rd\re\rf\rg\rh\ri\rj\rk\rAREA ONE\rAREA TWO\r", 13},
        {"Ctrl-Z among the area lines",
         Lines(ElevenValues("in\\", "tic\\")) + "AREA KEPT\r\n" + CtrlZText + "AREA GONE\r\n", 12},
        {"a hundred area lines",
         [] {
             std::string text = Lines(ElevenValues("in\\", "tic\\"));
             for (int i = 0; i < 100; ++i) text += "AREA A" + std::to_string(i) + "\r\n";
             return text;
         }(),
         111},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testing_support::InDirectory here(dir.path());
        WriteFile(dir / "quillox.cfg", c.file);
        SetConfigDefaults();
        LoadConfiguration();
        // A copy, because the shared record is reset and loaded again below to be compared with
        // it.
        InstallerConfigRecord loaded = InstallerConfig;
        ScriptedConsole console;
        console.Type("y");
        SaveConfiguration();
        std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
        EXPECT_EQ(saved.size(), c.savedLines) << c.name;
        SetConfigDefaults();
        LoadConfiguration();
        EXPECT_EQ(InstallerConfig.AreaLines, loaded.AreaLines) << c.name;
        EXPECT_EQ(InstallerConfig.BoardName.str(), loaded.BoardName.str()) << c.name;
        EXPECT_EQ(InstallerConfig.InboundDir.str(), loaded.InboundDir.str()) << c.name;
    }
}

// The settings and area lines after the eleventh come back as they were
// written, whatever their case, blanks, tabs and comments, also a line
// longer than the poster reads.
TEST(SaveConfiguration, TheLinesAfterTheEleventhAreKeptByteForByte) {
    // The last line is 305 characters long, and the others hold tabs, blanks at both ends and an
    // empty line, all of which trimming or cutting would change.
    const std::string after =
        "Kludges\r\n"
        "split\t8 ; kilobytes\r\n"
        "  Log   /var/log/ftn/quillox.log  \t\r\n"
        "Links links;v2\r\n"
        "; Quiet\r\n"
        "\r\n"
        "AREA FILES The files of the week\r\n"
        "Done " +
        std::string(300, 'd') + "\r\n";
    TempDir dir;
    testing_support::InDirectory here(dir.path());
    WriteFile(dir / "quillox.cfg", Lines(ElevenValues("in\\", "tic\\")) + after);
    SetConfigDefaults();
    LoadConfiguration();
    // Changed between loading and saving, so the test also fails if the old file is merely left as
    // it was.
    InstallerConfig.BoardName = "Another Board";
    ScriptedConsole console;
    console.Type("y");
    SaveConfiguration();
    std::vector<std::string> eleven = ElevenValues("in\\", "tic\\");
    eleven[2] = "Another Board";
    // The whole file is compared as one string, so line ends and trailing blanks count.
    EXPECT_EQ(ReadFile(dir / "quillox.cfg"), Lines(eleven) + after);
}
