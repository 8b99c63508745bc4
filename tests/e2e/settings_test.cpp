// The settings after the configuration's eleventh line: each does what its
// option does, an option wins over its setting, the lines are read in
// their forms (letter case, tabs, comments), a name a letter off is named
// as a warning, and lines that hold no setting change nothing.
#include "tests/e2e/settings_node.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A fresh node with these lines after the eleventh, run with args.
SettingsNode::Seen RunWith(const std::string& lines, const std::string& args) {
    SettingsNode node;
    node.WriteSettings(lines);
    return node.Run(args);
}

}  // namespace

// The run of a configuration with settings (and options) is the run of the
// bare configuration with the options that the settings stand for: same
// exit code, screen, packet, log and files.
TEST(Settings, EachSettingRunsAsItsOptionAndAnOptionWinsOverIt) {
    struct Case {
        const char* lines;
        const char* args;
        const char* sameAs;  // the options the run must equal
    } cases[] = {
        // Each setting as its option.
        {"Kludges\r\n", "", "--kludges"},
        {"Split 4\r\n", "", "--split 4"},
        {"Log quillox.log\r\n", "", "--log quillox.log"},
        {"Quiet\r\n", "", "--quiet"},
        {"Done done\r\n", "", "--done done"},
        {"Links links\r\n", "", "--links links"},
        {"Kludges\r\nSequence node.seq\r\n", "", "--kludges --sequence node.seq"},
        {"Positional\r\n", "", "--positional"},
        {"Kludges\r\nCharset koi8-r\r\n", "", "--kludges --charset KOI8-R"},
        {"Kludges\r\nSplit 4\r\nLog quillox.log\r\nDone done\r\nLinks links\r\n", "",
         "--kludges --split 4 --log quillox.log --done done --links links"},
        // An option wins over its setting.
        {"Kludges\r\n", "--no-kludges", ""},
        {"Quiet\r\n", "--no-quiet", ""},
        {"Positional\r\n", "--keywords", ""},
        {"Positional\r\n", "-k", ""},
        {"Split 4\r\n", "--split 64", "--split 64"},
        {"Kludges\r\nCharset CP866\r\n", "--charset UTF-8", "--kludges --charset UTF-8"},
        {"Log one.log\r\n", "--log two.log", "--log two.log"},
        {"Done done\r\n", "--done moved", "--done moved"},
        {"Links links\r\n", "--links all", "--links all"},
        {"Kludges\r\nSequence one.seq\r\n", "--sequence two.seq", "--kludges --sequence two.seq"},
        // Of two options, the later; --positional over --keywords anywhere.
        {"", "--kludges --no-kludges", ""},
        {"", "--no-kludges --kludges", "--kludges"},
        {"", "--quiet --no-quiet", ""},
        {"", "--positional --keywords", "--positional"},
        // Of two lines of one setting, the later.
        {"Split 64\r\nSplit 4\r\n", "", "--split 4"},
    };
    const SettingsNode::Seen plain = RunWith("", "");
    ASSERT_EQ(plain.exitCode, 0) << testing::PrintToString(plain);
    for (const Case& c : cases) {
        const std::string where = testing::PrintToString(c.lines) + " with " + c.args;
        SettingsNode::Seen expected = RunWith("", c.sameAs);
        EXPECT_EQ(expected.exitCode, 0) << where << testing::PrintToString(expected);
        // A setting alone makes a difference the comparison can see.
        if (*c.args == '\0') {
            EXPECT_NE(expected, plain) << where;
        }
        EXPECT_EQ(RunWith(c.lines, c.args), expected) << where;
    }
}

// One line each, in the forms the file may give it: any letter case,
// blanks or tabs, a comment after a blank, trailing blanks; and forms that
// are no setting and are left alone.
TEST(Settings, LinesAreReadInAnyCaseWithTabsAndComments) {
    struct Case {
        const char* lines;
        const char* sameAs;
    } cases[] = {
        {"KLUDGES\r\n", "--kludges"},
        {"kludges\r\n", "--kludges"},
        {"  \tKludges\r\n", "--kludges"},
        {"Kludges ; MSGIDs for the dupe checks\r\n", "--kludges"},
        {"Kludges\t;tab, then the comment\r\n", "--kludges"},
        {"Kludges \t \r\n", "--kludges"},
        {"Split\t4\r\n", "--split 4"},
        {"sPlIt \t 4 \t\r\n", "--split 4"},
        {"Split 4 ; kilobytes\r\n", "--split 4"},
        {"Log\tmy quillox.log  \t\r\n", "--log 'my quillox.log'"},
        {"Log a;b.log\r\n", "--log 'a;b.log'"},
        {"Log a.log;x ; y\r\n", "--log 'a.log;x'"},
        {"Kludges\nSplit 4\n", "--kludges --split 4"},
        // No setting's name: left alone.
        {"Kludges;on\r\n", ""},
        {";Kludges\r\n", ""},
        {"  ;Kludge\r\n", ""},
        {"; Kludges\r\n", ""},
        {"AREA FILES Kludges\r\n", ""},
        {"The Kludges\r\n", ""},
        {"Description lines follow\r\nAREA FILES The files\r\nAREA UTILS Tools ; and more\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        const std::string where = testing::PrintToString(c.lines);
        SettingsNode::Seen expected = RunWith("", c.sameAs);
        EXPECT_EQ(RunWith(c.lines, ""), expected) << where;
    }
}

// A first word a letter away from a setting's name (or AREA) is named on
// the screen and in the log, and the run goes on without it; one further
// away is left alone silently.
TEST(Settings, ANameALetterOffIsNamedAsAWarningAndTheRunGoesOn) {
    struct Case {
        std::string lines;
        std::string warning;  // empty: none
    } cases[] = {
        {"Kludge\r\n", "Warning: quillox.cfg line 12 is left alone: Kludge is no setting (Kludges?)"},
        {"Qiet\r\n", "Warning: quillox.cfg line 12 is left alone: Qiet is no setting (Quiet?)"},
        {"AREA X y\r\nsplitt 4\r\n", "Warning: quillox.cfg line 13 is left alone: splitt is no setting (Split?)"},
        {"Linke links\r\n", "Warning: quillox.cfg line 12 is left alone: Linke is no setting (Links?)"},
        {"Areas FILES Files\r\n", "Warning: quillox.cfg line 12 is left alone: Areas is no setting (AREA?)"},
        // A control byte in the word reaches neither screen nor log.
        {std::string("Kludge\x1b\r\n"), "Warning: quillox.cfg line 12 is left alone: Kludge? is no setting (Kludges?)"},
        {"Klud\r\n", ""},
        {"Qeuit\r\n", ""},
        {"Logger x\r\n", ""},
    };
    const SettingsNode::Seen plain = RunWith("", "--log quillox.log");
    for (const Case& c : cases) {
        const std::string where = testing::PrintToString(c.lines);
        SettingsNode::Seen seen = RunWith(c.lines, "--log quillox.log");
        EXPECT_EQ(seen.exitCode, 0) << where;
        EXPECT_EQ(seen.packets, plain.packets) << where;
        if (c.warning.empty()) {
            EXPECT_EQ(seen, plain) << where;
            continue;
        }
        const std::string reading = "Reading configuration file\r\n";
        std::string out = plain.out;
        out.insert(out.find(reading) + reading.size(), c.warning + "\r\n");
        EXPECT_EQ(seen.out, out) << where;
        EXPECT_NE(seen.logs["quillox.log"].find("] " + c.warning + "\n"), std::string::npos) << where;
        EXPECT_EQ(seen.logs["quillox.log"].find('\x1b'), std::string::npos) << where;
    }
}
