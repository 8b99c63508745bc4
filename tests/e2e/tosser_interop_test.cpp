// A real tosser (crashmail) takes our packets like any other and files the
// announcements in its *.MSG areas.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct StoredMessage {
    std::string from, to, subject, date;
    std::vector<std::string> lines;  // text lines, kludges left out
};

std::string FieldUpToNul(const std::string& bytes, std::size_t offset, std::size_t width) {
    std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// A *.MSG file: a 190-byte header with the names at fixed places, then the
// text up to a NUL. The tosser ends lines with CR; LFs are dropped.
StoredMessage ReadStoredMessage(const std::filesystem::path& path) {
    std::string bytes = ReadFile(path);
    StoredMessage m;
    m.from = FieldUpToNul(bytes, 0, 36);
    m.to = FieldUpToNul(bytes, 36, 36);
    m.subject = FieldUpToNul(bytes, 72, 72);
    m.date = FieldUpToNul(bytes, 144, 20);
    std::string text = bytes.size() > 190 ? bytes.substr(190) : "";
    text = text.substr(0, text.find('\0'));
    std::string line;
    for (char c : text) {
        if (c == '\n') continue;
        if (c != '\r') {
            line += c;
            continue;
        }
        if (line.empty() || (line[0] != '\x01' && !line.starts_with("SEEN-BY"))) m.lines.push_back(line);
        line.clear();
    }
    if (!line.empty() && line[0] != '\x01') m.lines.push_back(line);
    // The tosser may add a line end of its own before its kludges.
    while (!m.lines.empty() && m.lines.back().empty()) m.lines.pop_back();
    return m;
}

std::vector<StoredMessage> MessagesIn(const std::filesystem::path& area) {
    std::vector<StoredMessage> messages;
    std::vector<std::pair<int, std::string>> numbered;
    for (const std::string& name : ListDirectory(area))
        if (name.ends_with(".msg")) numbered.emplace_back(std::stoi(name), name);
    std::sort(numbered.begin(), numbered.end());
    for (const auto& [number, name] : numbered) messages.push_back(ReadStoredMessage(area / name));
    return messages;
}

void WriteCrashmailSettings(const std::filesystem::path& root, const std::filesystem::path& inbound) {
    for (const char* d : {"out", "tmp", "ann", "net", "bad"}) std::filesystem::create_directories(root / "cm" / d);
    std::string cm = (root / "cm").string();
    WriteFile(root / "cm/crashmail.prefs",
              "SYSOP \"Test\"\nLOGFILE \"" + cm + "/log\"\nLOGLEVEL 3\nDUPEFILE \"" + cm +
                  "/dupes\" 200\nDUPEMODE IGNORE\nDEFAULTZONE 1\nINBOUND \"" + inbound.string() +
                  "\"\nOUTBOUND \"" + cm + "/out\"\nTEMPDIR \"" + cm + "/tmp\"\nCREATEPKTDIR \"" + cm +
                  "/tmp\"\nPACKETDIR \"" + cm + "/out\"\nSTATSFILE \"" + cm +
                  "/stats\"\nAKA 1:234/67.0\nDOMAIN \"FidoNet\"\n"
                  "NETMAIL \"NETMAIL\" 1:234/67.0 MSG \"" + cm + "/net\"\n"
                  "AREA \"BAD\" 1:234/67.0 MSG \"" + cm + "/bad\"\n"
                  "AREA \"ANNOUNCE\" 1:234/67.0 MSG \"" + cm + "/ann\"\n");
}

}  // namespace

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
        EXPECT_TRUE(messages[i].subject.ends_with(" (" + std::to_string(i + 1) + "/" +
                                                  std::to_string(messages.size()) + ")"))
            << messages[i].subject;
        for (const std::string& line : messages[i].lines) files += line.starts_with("Filename    :  ") ? 1 : 0;
    }
    EXPECT_EQ(files, 150u);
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
    for (const char* sub : {"local", "inbound", "outbound", "tmp", "log", "etc", "scratch", "msg/announce",
                            "msg/bad", "msg/netmail"})
        std::filesystem::create_directories(dir / sub);
    std::string prefs = ReadFile(examples + "/crashmail/crashmail.prefs");
    for (std::size_t at; (at = prefs.find("/var/spool/ftn")) != std::string::npos;) prefs.replace(at, 14, dir.str());
    WriteFile(dir / "etc/crashmail.prefs", prefs);

    RunResult example = RunIn(dir.path(), "env TMPDIR=scratch sh " + ShellQuote(examples + "/run-example.sh") + " " +
                                              ShellQuote(QUILLOX_BIN) + " local");
    ASSERT_EQ(example.exitCode, 0) << example.output;
    for (const char* shown : {"From:    Joe Sysop (1/2)", "To:      All (1/2)",
                              "Subject: New Files Received on The Example BBS", "Area:    ANNOUNCE",
                              "  Filename    :  NODELIST.Z51  (31337 Bytes)   Origin : 1:1/1",
                              "   * Origin: The Example BBS, somewhere on the net (1:1/2)"})
        EXPECT_NE(example.output.find(std::string("\n") + shown + "\n"), std::string::npos) << shown << "\n"
                                                                                          << example.output;
    EXPECT_TRUE(ListDirectory(dir / "scratch").empty()) << "the scratch copy is left behind";
    ASSERT_EQ(ListDirectory(dir / "local").size(), 1u);

    // The node's own address is no link: from the inbound, the packet is
    // not taken unchecked.
    std::filesystem::copy(dir / "local" / ListDirectory(dir / "local")[0], dir / "inbound");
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
