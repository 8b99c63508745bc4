// What a setting may not do: carry trust from a configuration that others
// may change, or pass with a bad value. Either ends the run before it has
// written anything. A relative path in a setting is taken from the
// configuration's directory, wherever the poster is started.
#include "tests/e2e/settings_node.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// What a run that ended before it wrote anything leaves: no packet, no
// log, no sequence file, every ticket where it was.
void ExpectNothingWritten(const SettingsNode::Seen& seen, const std::string& where) {
    EXPECT_EQ(seen.out, "") << where;
    EXPECT_TRUE(seen.packets.empty()) << where;
    EXPECT_TRUE(seen.logs.empty()) << where;
    for (const std::string& name : seen.files) {
        EXPECT_FALSE(name.ends_with(".seq")) << where << ": " << name;
        EXPECT_FALSE(name.starts_with("done/") || name.starts_with("moved/")) << where << ": " << name;
    }
}

}  // namespace

// Links, Done, Log and Sequence are taken only from a configuration that
// only its user (or root) may change; Kludges and Split from any.
TEST(SettingsTrust, ASettingThatCarriesTrustEndsTheRunInAConfigurationOthersMayChange) {
    struct Way {
        const char* name;
        bool needsRoot;
        void (*make)(const std::filesystem::path& config);
        const char* problem;
    } ways[] = {
        {"group-writable", false, [](const std::filesystem::path& c) { chmod(c.c_str(), 0664); },
         "its group or other users may write it"},
        {"writable by others", false, [](const std::filesystem::path& c) { chmod(c.c_str(), 0646); },
         "its group or other users may write it"},
        {"another user's", true, [](const std::filesystem::path& c) { ASSERT_EQ(chown(c.c_str(), 65534, 65534), 0); },
         "another user owns it"},
    };
    struct Setting {
        const char* lines;
        const char* name;  // empty: it carries no trust, the run goes on
        const char* args = "";
    } settings[] = {
        {"Links all\r\n", "Links"},
        {"Log quillox.log\r\n", "Log"},
        {"Done done\r\n", "Done"},
        {"Kludges\r\nSequence node.seq\r\n", "Sequence"},
        // The first that carries trust is named, before a bad value after it.
        {"Kludges\r\nLog quillox.log\r\nSplit 3\r\nLinks all\r\n", "Log"},
        // An option for it on the command line changes nothing.
        {"Links all\r\n", "Links", "--links links"},
        {"Kludges\r\nSplit 4\r\nQuiet\r\nPositional\r\n", ""},
    };
    std::string skipped;
    for (const Way& way : ways) {
        if (way.needsRoot && geteuid() != 0) {
            skipped += std::string(" ") + way.name + ";";
            continue;
        }
        for (const Setting& s : settings) {
            const std::string where = std::string(way.name) + ": " + testing::PrintToString(s.lines);
            SettingsNode node;
            node.WriteSettings(s.lines);
            way.make(node.root() / "quillox.cfg");
            SettingsNode::Seen seen = node.Run(s.args);
            if (*s.name == '\0') {
                EXPECT_EQ(seen.exitCode, 0) << where << testing::PrintToString(seen);
                EXPECT_EQ(seen.packets.size(), 1u) << where;
                continue;
            }
            EXPECT_EQ(seen.exitCode, 5) << where;
            EXPECT_EQ(seen.err, std::string("quillox: the configuration quillox.cfg is not trusted for the setting ") +
                                    s.name + ": " + way.problem + "\n")
                << where;
            ExpectNothingWritten(seen, where);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to own the configuration:" << skipped;
}

// A setting with a bad value ends the run with exit code 13, the file and
// its line named, before anything is written (a log set on the line
// before included).
TEST(SettingsTrust, ABadValueEndsTheRunNamingTheLine) {
    struct Case {
        std::string line;
        std::string problem;
    } cases[] = {
        {"Split 3", "Split takes 4 to 64 (kilobytes), not 3"},
        {"Split 65", "Split takes 4 to 64 (kilobytes), not 65"},
        {"split 8k", "Split takes 4 to 64 (kilobytes), not 8k"},
        {"Split", "Split needs a size in kilobytes"},
        {"Split ; none", "Split needs a size in kilobytes"},
        {"Log", "Log needs a file"},
        {"Done\t", "Done needs a directory"},
        {"Links", "Links needs a file"},
        {"Sequence", "Sequence needs a file"},
        {"Kludges yes", "Kludges takes no value, not yes"},
        {"QUIET on", "Quiet takes no value, not on"},
        {"Positional 1", "Positional takes no value, not 1"},
        {"Charset CP-866", "Charset takes CP437, CP850, CP852, CP866, CP1251, KOI8-R, LATIN-1, UTF-8, not CP-866"},
        {"Charset", "Charset needs a name"},
        {"Diz yes", "Diz takes no value, not yes"},
        // Control bytes of the value reach neither screen nor log.
        {"Split \x1b[2J", "Split takes 4 to 64 (kilobytes), not ?[2J"},
    };
    for (const Case& c : cases) {
        const std::string where = testing::PrintToString(c.line);
        SettingsNode node;
        node.WriteSettings("Log quillox.log\r\nAREA FILES Files\r\n" + c.line + "\r\nLinks links\r\n");
        SettingsNode::Seen seen = node.Run("--kludges --done done");
        EXPECT_EQ(seen.exitCode, 13) << where;
        EXPECT_EQ(seen.err, "quillox: the configuration quillox.cfg line 14 is a bad setting: " + c.problem + "\n")
            << where;
        ExpectNothingWritten(seen, where);
    }
}

// The poster started in another directory, with the configuration named
// by a host path or a DOS name: every relative path of a setting is the
// configuration directory's, none the current directory's.
TEST(SettingsTrust, ARelativePathInASettingIsTakenFromTheConfigurationsDirectory) {
    const char* names[] = {"HOST/etc/quillox.cfg", "C:\\ETC\\QUILLOX.CFG", "C:/etc/quillox.cfg"};
    for (const char* configName : names) {
        SettingsNode node;
        std::filesystem::create_directories(node.root() / "etc");
        std::filesystem::create_directories(node.root() / "files");
        std::filesystem::create_directories(node.root() / "elsewhere");
        std::filesystem::rename(node.root() / "links", node.root() / "etc/links");
        // Where a run from the wrong directory would look.
        WriteFile(node.root() / "elsewhere/links", "1:666/1 evil\n");
        node.WriteSettings("Kludges\r\nLinks links\r\nLog quillox.log\r\nDone ../files\r\nSequence serials\r\n",
                           "etc/quillox.cfg");
        std::string name = configName;
        if (name.starts_with("HOST")) name = node.root().string() + name.substr(4);
        RunResult run = node.node().RunThrough("", ShellQuote(name), node.root() / "elsewhere");
        const std::string where = std::string(configName) + "\n" + run.output;
        EXPECT_EQ(run.exitCode, 0) << where;
        EXPECT_EQ(node.node().Packets().size(), 1u) << where;
        EXPECT_NE(ReadFile(node.root() / "etc/quillox.log").find("] Moved to "), std::string::npos) << where;
        EXPECT_TRUE(std::filesystem::exists(node.root() / "etc/serials")) << where;
        EXPECT_TRUE(std::filesystem::exists(node.root() / "files/F100.TIC")) << where;
        EXPECT_TRUE(std::filesystem::exists(node.root() / "files/bad/EVIL.TIC")) << where;
        EXPECT_EQ(ListDirectory(node.root() / "elsewhere"), std::vector<std::string>{"links"}) << where;
    }
}

// Lines after the eleventh that hold no setting (area descriptions, text)
// leave the run as an eleven-line configuration gives it, byte for byte.
TEST(SettingsTrust, LinesWithoutSettingsChangeNothing) {
    const std::string lines =
        "AREA FILES The files of the week\r\nAREA UTILS Tools\r\n\r\nThe sysop's notes: none\r\n"
        "; Kludges\r\n\tAREA NODELIST Nodelists\r\n" +
        std::string(300, 'x') + "\r\n";
    for (const char* args : {"", "--kludges --log quillox.log", "--dry-run", "--positional --split 4"}) {
        SettingsNode bare, withLines;
        withLines.WriteSettings(lines);
        EXPECT_EQ(withLines.Run(args), bare.Run(args)) << args;
    }
}
