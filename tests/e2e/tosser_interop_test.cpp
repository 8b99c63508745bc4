// A real tosser (crashmail) takes our packets like any other and files the
// announcements in its *.MSG areas.
#include "tests/e2e/crashmail_node.h"
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST(TosserInterop, CrashmailFilesEchomailAndNetmailAnnouncements) {
    struct Case {
        const char* echoArea;
        const char* areaDir;
    } cases[] = {{"announce", "cm/ann"}, {"NETMAIL", "cm/net"}};
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.echoArea = c.echoArea;
        setup.comment1 = "Download them now";
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "NEWS.ZIP", "Weekly news", 1);
        node.AddTicket("2.tic", "utils", "TOOL.ZIP", "A small tool", 2, "1:99/1");
        WriteFile(node.tic() / "news.zip", std::string(12345, 'n'));
        ASSERT_EQ(node.Run().exitCode, 0);
        ASSERT_EQ(node.Packets().size(), 1u);

        WriteCrashmailSettings(node.root(), node.inbound());
        RunResult toss = RunIn(node.root(), "crashmail SETTINGS cm/crashmail.prefs TOSS NOSECURITY");
        ASSERT_EQ(toss.exitCode, 0) << toss.output;
        EXPECT_TRUE(node.Packets().empty()) << "the tosser takes the packet";
        EXPECT_TRUE(MessagesIn(node.root() / "cm/bad").empty()) << toss.output;

        std::vector<StoredMessage> messages = MessagesIn(node.root() / c.areaDir);
        ASSERT_EQ(messages.size(), 2u) << c.echoArea << "\n" << toss.output;
        for (const StoredMessage& m : messages) {
            EXPECT_EQ(m.from, "Joe Sysop");
            EXPECT_EQ(m.to, "All");
            EXPECT_EQ(m.subject, "New Files Received on Test BBS");
        }
        EXPECT_EQ(messages[0].date, "Sat 05 Jan 91 14:38");
        EXPECT_EQ(messages[1].date, "Sat 05 Jan 91 14:39");
        std::vector<std::string> first = {
            "",
            "The Following File(s) have been received in area FILES",
            "",
            "Filename    :  NEWS.ZIP  (12345 Bytes)       Origin : 1:123/45",
            "Description :  Weekly news",
            "",
            "Download them now",
            "--- Quillox V1.3",
            " * Origin: Test BBS Origin (1:123/45)",
        };
        EXPECT_EQ(messages[0].lines, first);
        ASSERT_GE(messages[1].lines.size(), 5u);
        EXPECT_EQ(messages[1].lines[1], "The Following File(s) have been received in area UTILS");
        EXPECT_EQ(messages[1].lines[3], "Filename    :  TOOL.ZIP" + std::string(22, ' ') + "Origin : 1:99/1");
    }
}

// The options for today's peers: each part of a split area is a message of
// the area, and the control lines do not keep crashmail from taking them.
TEST(TosserInterop, CrashmailFilesEveryPartOfASplitAreaWithItsControlLines) {
    PosterNode node;
    PosterSetup setup;
    setup.originAddress = "1:123/45";
    setup.destAddress = "1:234/67";
    node.WriteConfig(setup);
    for (int i = 0; i < 150; ++i)
        node.AddTicket("t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP",
                       "file number " + std::to_string(i), i);
    ASSERT_EQ(node.Run("--kludges --split 4").exitCode, 0);
    ASSERT_EQ(node.Packets().size(), 1u);
    WriteCrashmailSettings(node.root(), node.inbound());
    RunResult toss = RunIn(node.root(), "crashmail SETTINGS cm/crashmail.prefs TOSS NOSECURITY");
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    EXPECT_TRUE(MessagesIn(node.root() / "cm/bad").empty()) << toss.output;
    std::vector<StoredMessage> messages = MessagesIn(node.root() / "cm/ann");
    ASSERT_GT(messages.size(), 1u) << toss.output;
    std::size_t files = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_TRUE(
            messages[i].subject.ends_with(" (" + std::to_string(i + 1) + "/" + std::to_string(messages.size()) + ")"))
            << messages[i].subject;
        for (const std::string& line : messages[i].lines) files += line.starts_with("Filename    :  ") ? 1 : 0;
    }
    EXPECT_EQ(files, 150u);
}

// A message in the node's set reaches the area as it was written, its
// CHRS line with it, so that a reader there decodes it: the subject, the
// sender and the text in each of the node's sets.
TEST(TosserInterop, CrashmailFilesMessagesInTheNodesSetWithTheirChrsLine) {
    const std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // "Привет"
    struct Case {
        const char* option;
        std::string inArea;  // "Привет" as the stored message has it
        const char* chrs;    // nullptr: no control lines
    } cases[] = {
        {"--charset CP866 --kludges", "\x8F\xE0\xA8\xA2\xA5\xE2", "CP866 2"},
        {"--charset cp866", "\x8F\xE0\xA8\xA2\xA5\xE2", nullptr},
        {"--charset UTF-8 --kludges", utf8, "UTF-8 4"},
        {"--charset CP1251 --kludges", "\xCF\xF0\xE8\xE2\xE5\xF2", "CP1251 2"},
        {"--charset KOI8-R --kludges", "\xF0\xD2\xC9\xD7\xC5\xD4", "KOI8-R 2"},
        // Sets without Cyrillic letters: what they cannot show is "?".
        {"--charset CP850 --kludges", "??????", "CP850 2"},
        {"--charset CP852 --kludges", "??????", "CP852 2"},
        {"--charset LATIN-1 --kludges", "??????", "LATIN-1 2"},
        {"--charset CP437 --kludges", "??????", "CP437 2"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.boardName = utf8;
        setup.fromName = utf8;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "NEWS.ZIP", utf8 + " news", 1);
        ASSERT_EQ(node.Run(c.option).exitCode, 0) << c.option;
        WriteCrashmailSettings(node.root(), node.inbound());
        RunResult toss = RunIn(node.root(), "crashmail SETTINGS cm/crashmail.prefs TOSS NOSECURITY");
        ASSERT_EQ(toss.exitCode, 0) << toss.output;
        EXPECT_TRUE(MessagesIn(node.root() / "cm/bad").empty()) << c.option << "\n" << toss.output;
        std::vector<StoredMessage> messages = MessagesIn(node.root() / "cm/ann");
        ASSERT_EQ(messages.size(), 1u) << c.option << "\n" << toss.output;
        EXPECT_EQ(messages[0].from, c.inArea) << c.option;
        EXPECT_EQ(messages[0].subject, "New Files Received on " + c.inArea) << c.option;
        EXPECT_NE(std::find(messages[0].lines.begin(), messages[0].lines.end(), "Description :  " + c.inArea + " news"),
                  messages[0].lines.end())
            << c.option;
        std::string stored = ReadFile(node.root() / "cm/ann" / ListDirectory(node.root() / "cm/ann").front());
        std::string chrs;
        if (std::size_t at = stored.find("\x01"
                                         "CHRS: ");
            at != std::string::npos)
            chrs = stored.substr(at + 7, stored.find('\r', at) - at - 7);
        EXPECT_EQ(chrs, c.chrs != nullptr ? c.chrs : "") << c.option;
    }
}

// The example node as a whole: the packet of `make example` (shown there as
// a reader sees it, the scratch copy removed), tossed by crashmail with the
// example's own configuration from the poster's own local directory, as
// the example's after-session script tosses it, lands in the announcement
// area; nothing goes to BAD.
TEST(TosserInterop, TheExamplesPacketIsTossedIntoTheExamplesArea) {
    ASSERT_TRUE(HaveTool("crashmail")) << ToolMissing("crashmail", "crashmail");
    const std::string examples = EXAMPLES_DIR;
    TempDir dir;
    for (const char* sub :
         {"local", "inb", "outb", "tmp", "log", "etc", "scratch", "msg/announce", "msg/bad", "msg/netmail"})
        std::filesystem::create_directories(dir / sub);
    std::string prefs = ReadFile(examples + "/crashmail/crashmail.prefs");
    for (std::size_t at; (at = prefs.find("/var/spool/ftn")) != std::string::npos;) prefs.replace(at, 14, dir.str());
    WriteFile(dir / "etc/crashmail.prefs", prefs);

    RunResult example = RunIn(dir.path(), "env TMPDIR=scratch sh " + ShellQuote(examples + "/run-example.sh") + " " +
                                              ShellQuote(QUILLOX_BIN) + " local");
    ASSERT_EQ(example.exitCode, 0) << example.output;
    for (const char* shown :
         {"From:    Joe Sysop (1/2)", "To:      All (1/2)", "Subject: New Files Received on The Example BBS",
          "Area:    ANNOUNCE", "  Filename    :  NODELIST.Z51  (31337 Bytes)   Origin : 1:1/1",
          "   * Origin: The Example BBS, somewhere on the net (1:1/2)"})
        EXPECT_NE(example.output.find(std::string("\n") + shown + "\n"), std::string::npos) << shown << "\n"
                                                                                            << example.output;
    EXPECT_TRUE(ListDirectory(dir / "scratch").empty()) << "the scratch copy is left behind";
    ASSERT_EQ(ListDirectory(dir / "local").size(), 1u);

    // The node's own address is no link: from the inbound, the packet is
    // not taken unchecked.
    std::filesystem::copy(dir / "local" / ListDirectory(dir / "local")[0], dir / "inb");
    ASSERT_EQ(RunIn(dir.path(), "crashmail SETTINGS etc/crashmail.prefs TOSS").exitCode, 0);
    EXPECT_TRUE(MessagesIn(dir / "msg/announce").empty()) << ReadFile(dir / "log/crashmail.log");
    std::filesystem::remove_all(dir / "msg/bad");
    std::filesystem::create_directories(dir / "msg/bad");

    RunResult toss = RunIn(dir.path(), "crashmail SETTINGS etc/crashmail.prefs TOSSDIR local NOSECURITY");
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    EXPECT_TRUE(ListDirectory(dir / "local").empty()) << "the tosser takes the packet";
    EXPECT_TRUE(ListDirectory(dir / "msg/bad").empty()) << ReadFile(dir / "log/crashmail.log");
    std::vector<StoredMessage> messages = MessagesIn(dir / "msg/announce");
    ASSERT_EQ(messages.size(), 2u) << ReadFile(dir / "log/crashmail.log");
    for (const StoredMessage& m : messages) {
        EXPECT_EQ(m.from, "Joe Sysop");
        EXPECT_EQ(m.to, "All");
        EXPECT_EQ(m.subject, "New Files Received on The Example BBS");
        ASSERT_GE(m.lines.size(), 2u);
    }
    EXPECT_EQ(messages[0].lines[1], "The Following File(s) have been received in area NODELIST");
    EXPECT_EQ(messages[1].lines[1], "The Following File(s) have been received in area UTILS");
}

// Points, domains and padded addresses, as echomail and netmail, with and
// without the control lines: crashmail (checking that each packet is
// addressed to it, and taking echomail only from the sender it lists)
// files every announcement where it belongs, nothing in BAD, a netmail
// under the zone, net, node and point it came from.
TEST(TosserInterop, CrashmailTakesPacketsOfPointsAndDomains) {
    ASSERT_TRUE(HaveTool("crashmail")) << ToolMissing("crashmail", "crashmail");
    struct Case {
        const char* name;
        const char* origin;
        const char* destination;
        const char* echoArea;
        const char* options;
        const char* aka;                    // crashmail's own address: the destination
        const char* sender;                 // as crashmail knows the origin
        std::vector<unsigned> netmailFrom;  // zone, net, node, point of a stored netmail
        unsigned netmailToPoint;
    } cases[] = {
        {"echomail from a point", "1:123/45.6", "1:234/67", "announce", "", "1:234/67.0", "1:123/45.6", {}, 0},
        {"echomail from a point, control lines",
         "1:123/45.6",
         "1:234/67",
         "announce",
         "--kludges",
         "1:234/67.0",
         "1:123/45.6",
         {},
         0},
        {"echomail to a point", "1:123/45", "1:234/67.8", "announce", "", "1:234/67.8", "1:123/45.0", {}, 0},
        {"echomail with a domain and blanks",
         " 1: 123/ 45@fidonet ",
         "1:234/67 ",
         "announce",
         "--kludges",
         "1:234/67.0",
         "1:123/45.0",
         {},
         0},
        {"a point's netmail to its boss",
         "1:234/67.5",
         "1:234/67",
         "NETMAIL",
         "",
         "1:234/67.0",
         "",
         {1, 234, 67, 5},
         0},
        {"a netmail to a point", "1:123/45", "1:234/67.8", "NETMAIL", "", "1:234/67.8", "", {1, 123, 45, 0}, 8},
        {"a netmail to a point, control lines",
         "1:123/45.6",
         "1:234/67.8",
         "NETMAIL",
         "--kludges",
         "1:234/67.8",
         "",
         {1, 123, 45, 6},
         8},
        {"an interzone netmail", "2:250/10", "1:234/67", "NETMAIL", "", "1:234/67.0", "", {2, 250, 10, 0}, 0},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = c.origin;
        setup.destAddress = c.destination;
        setup.echoArea = c.echoArea;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "NEWS.ZIP", "Weekly news", 1);
        ASSERT_EQ(node.Run(c.options).exitCode, 0) << c.name;
        ASSERT_EQ(node.Packets().size(), 1u) << c.name;
        WriteCrashmailSettings(node.root(), node.inbound(), c.aka, c.sender);
        RunResult toss = RunIn(node.root(), "crashmail SETTINGS cm/crashmail.prefs TOSS");
        ASSERT_EQ(toss.exitCode, 0) << c.name << "\n" << toss.output;
        EXPECT_TRUE(node.Packets().empty()) << c.name << ": the tosser takes the packet\n" << toss.output;
        EXPECT_TRUE(MessagesIn(node.root() / "cm/bad").empty()) << c.name << "\n" << toss.output;
        bool netmail = std::string(c.echoArea) == "NETMAIL";
        std::filesystem::path area = node.root() / (netmail ? "cm/net" : "cm/ann");
        std::vector<StoredMessage> messages = MessagesIn(area);
        ASSERT_EQ(messages.size(), 1u) << c.name << "\n" << toss.output;
        EXPECT_EQ(messages[0].lines.at(1), "The Following File(s) have been received in area FILES") << c.name;
        if (!netmail) continue;
        std::string stored;
        for (const std::string& name : ListDirectory(area))
            if (name.ends_with(".msg")) stored = ReadFile(area / name);
        // The *.MSG header: origZone 178, origNet 172, origNode 168, origPoint 182, destPoint 180.
        EXPECT_EQ(
            (std::vector<unsigned>{WordAt(stored, 178), WordAt(stored, 172), WordAt(stored, 168), WordAt(stored, 182)}),
            c.netmailFrom)
            << c.name;
        EXPECT_EQ(WordAt(stored, 180), c.netmailToPoint) << c.name;
    }
}
