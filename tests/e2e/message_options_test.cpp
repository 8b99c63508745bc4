// The poster's options for what today's tossers, gateways and readers
// expect: --kludges gives every message its control lines and the packet
// its zones, --split writes a long area as several messages.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

struct PacketMessage {
    std::string date, to, from, subject, text;
};

std::string CString(const std::string& bytes, std::size_t& at) {
    std::size_t end = bytes.find('\0', at);
    std::string s = bytes.substr(at, end - at);
    at = end + 1;
    return s;
}

// The messages of a type 2 packet, after its 58-byte header.
std::vector<PacketMessage> MessagesOf(const std::string& packet) {
    std::vector<PacketMessage> messages;
    std::size_t at = 58;
    while (at + 14 <= packet.size() && packet[at] == 2 && packet[at + 1] == 0) {
        at += 14;
        PacketMessage m;
        m.date = CString(packet, at);
        m.to = CString(packet, at);
        m.from = CString(packet, at);
        m.subject = CString(packet, at);
        m.text = CString(packet, at);
        messages.push_back(m);
    }
    return messages;
}

// The control lines of a message text, without their 01h and line end.
std::vector<std::string> ControlLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitCrLf(text))
        if (!line.empty() && line[0] == '\x01') lines.push_back(line.substr(1));
    return lines;
}

std::string OnlyPacket(const PosterNode& node) {
    std::vector<std::string> packets = node.Packets();
    return packets.size() == 1 ? ReadFile(node.inbound() / packets[0]) : std::string();
}

std::string Serial(const std::string& msgid) { return msgid.substr(msgid.rfind(' ') + 1); }

RunResult RunInZone(const PosterNode& node, const std::string& args, const std::string& tz) {
    return RunIn(node.root(), "env -u XDG_STATE_HOME HOME=" + ShellQuote(node.root().string()) + " TZ=" +
                                  ShellQuote(tz) + " LC_ALL=C NO_FAKE_STAT=1 DOSDRIVE_C=" +
                                  ShellQuote(node.root().string()) + " faketime -f '1991-01-05 14:37:09' " +
                                  QUILLOX_BIN + " " + args);
}

}  // namespace

TEST(ControlLines, EveryMessageCarriesThemInOrderWithTheZonesOfTheSettings) {
    struct Case {
        const char* name;
        const char* echoArea;
        const char* tz;  // POSIX rules: no time zone data needed
        const char* tzutc;
    } cases[] = {
        {"echomail west of UTC", "announce", "XST+5", "-0500"},
        {"echomail east of UTC", "announce", "YST-5:30", "0530"},
        {"netmail", "NETMAIL", "UTC0", "0000"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.echoArea = c.echoArea;
        setup.originAddress = "2:250/10";
        setup.destAddress = "3:444/5";
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        node.AddTicket("2.tic", "utils", "B.ZIP", "b", 2);
        RunResult run = RunInZone(node, "--kludges", c.tz);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find('\x01'), std::string::npos) << "control lines on the screen";
        std::string packet = OnlyPacket(node);
        EXPECT_EQ(packet.substr(34, 4), std::string("\x02\x00\x03\x00", 4)) << c.name << ": zones";
        std::vector<PacketMessage> messages = MessagesOf(packet);
        ASSERT_EQ(messages.size(), 2u) << c.name;
        std::set<std::string> serials;
        for (const PacketMessage& m : messages) {
            std::vector<std::string> lines = ControlLinesOf(m.text);
            std::vector<std::string> expected;
            if (std::string(c.echoArea) == "NETMAIL") expected.push_back("INTL 3:444/5 2:250/10");
            ASSERT_EQ(lines.size(), expected.size() + 4) << c.name << "\n" << m.text;
            expected.push_back("MSGID: 2:250/10 " + Serial(lines[expected.size()]));
            expected.push_back("PID: Quillox 1.3");
            expected.push_back(std::string("TZUTC: ") + c.tzutc);
            expected.push_back("CHRS: CP437 2");
            EXPECT_EQ(lines, expected) << c.name;
            EXPECT_EQ(Serial(lines[expected.size() - 4]).size(), 8u);
            serials.insert(Serial(lines[expected.size() - 4]));
            // Right after the AREA line, or at the start of a netmail.
            std::string start = std::string(c.echoArea) == "NETMAIL" ? "\x01INTL " : "AREA: ANNOUNCE\r\n\x01MSGID: ";
            EXPECT_TRUE(m.text.starts_with(start)) << c.name << "\n" << m.text;
        }
        EXPECT_EQ(serials.size(), 2u) << c.name;
    }
}

TEST(ControlLines, SerialsNeverRepeatInOneSecondOrAcrossRunsAtOnce) {
    PosterNode node;
    PosterSetup setup;
    setup.originAddress = "2:250/10";
    setup.destAddress = "2:250/1";
    node.WriteConfig(setup);
    node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
    // Two runs in the same frozen second, then ten at once.
    ASSERT_EQ(node.Run("--kludges").exitCode, 0);
    ASSERT_EQ(node.Run("--kludges").exitCode, 0);
    const std::string poster = std::string(QUILLOX_BIN) + " --kludges >/dev/null";
    std::string tenAtOnce;
    for (int i = 0; i < 10; ++i) tenAtOnce += poster + " & ";
    RunResult run = node.RunScript(tenAtOnce + "wait");
    ASSERT_EQ(run.exitCode, 0);
    std::set<std::string> serials;
    std::size_t messages = 0;
    for (const std::string& packet : node.Packets())
        for (const PacketMessage& m : MessagesOf(ReadFile(node.inbound() / packet))) {
            ++messages;
            serials.insert(Serial(ControlLinesOf(m.text).at(0)));
        }
    EXPECT_EQ(messages, 12u);
    EXPECT_EQ(serials.size(), 12u);
}

// The sequence file and the addresses: a run that cannot make a MSGID that
// never repeats ends before anything is written; a damaged file is
// written anew.
TEST(ControlLines, WhatAMsgidNeedsIsCheckedBeforeAnythingIsWritten) {
    const std::string stateFile = ".local/state/quillox/quillox.seq";
    struct Case {
        const char* name;
        const char* originAddress;
        const char* sequence;  // the file's text, or "dir" for a directory in its place
        bool asNobody;         // the sequence file (of --sequence) is root's, not the running user's
        int exitCode;
        const char* shown;
    } cases[] = {
        {"an origin without a zone", "250/10", nullptr, false, 13, "has no zone"},
        {"an origin in zone 0", "0:250/10", nullptr, false, 13, "has no zone"},
        {"a sequence file in a directory's place", "2:250/10", "dir", false, 5, "Runtime error 5 at PrepareControlLines"},
        {"a sequence file this user may not write", "2:250/10", "00000001\r\n", true, 5,
         "Runtime error 5 at PrepareControlLines"},
        {"a damaged sequence file", "2:250/10", "garbage", false, 0, "was damaged; it is written anew"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if (c.asNobody && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = c.originAddress;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        std::filesystem::path sequence = node.root() / (c.asNobody ? "shared.seq" : stateFile);
        std::filesystem::create_directories(sequence.parent_path());
        if (c.sequence != nullptr && std::string(c.sequence) == "dir") {
            std::filesystem::create_directories(sequence);
        } else if (c.sequence != nullptr) {
            WriteFile(sequence, c.sequence);
        }
        if (c.asNobody) {
            for (const std::filesystem::path& dir : {node.root(), node.root() / "fd", node.tic()})
                chmod(dir.c_str(), 0755);
            chmod(node.inbound().c_str(), 0777);
        }
        RunResult run = node.RunThrough(c.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "",
                                        c.asNobody ? "--kludges --sequence " + ShellQuote(sequence.string()) : "--kludges");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.name << "\n" << run.output;
        if (c.exitCode != 0) {
            EXPECT_TRUE(ListDirectory(node.inbound()).empty()) << c.name;
            EXPECT_EQ(run.output.find("Reading 1.tic"), std::string::npos) << c.name << ": the run went on";
        } else {
            std::string stored = ReadFile(sequence);
            std::string serial = Serial(ControlLinesOf(MessagesOf(OnlyPacket(node)).at(0).text).at(0));
            EXPECT_EQ(stored, serial + "\r\n") << c.name;
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to run as:" << skipped;
}

TEST(SplitAreas, ALongAreaIsWrittenInPartsThatKeepEveryFileOnce) {
    constexpr int kFiles = 300;
    constexpr std::size_t kLimit = 4 * 1024;
    PosterNode node;
    PosterSetup setup;
    setup.boardName = std::string(60, 'B');  // the part number must still fit the subject
    setup.comment1 = "Download them now";
    setup.originAddress = "1:123/45";
    setup.destAddress = "1:234/67";
    node.WriteConfig(setup);
    node.AddTicket("a.tic", "before", "FIRST.ZIP", "the area before", 0);
    for (int i = 0; i < kFiles; ++i)
        node.AddTicket("t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP",
                       "file number " + std::to_string(i), 1 + i);
    node.AddTicket("big.tic", "files", "BIG.ZIP", std::string(250, 'x'), kFiles + 1);
    node.AddTicket("z.tic", "after", "LAST.ZIP", "the area after", kFiles + 2);
    for (const char* options : {"--split 4", "--split=4 --kludges"}) {
        for (const std::string& packet : node.Packets()) std::filesystem::remove(node.inbound() / packet);
        RunResult run = node.Run(options);
        ASSERT_EQ(run.exitCode, 0) << options;
        EXPECT_EQ(run.output.find("Received in area FILES"), run.output.rfind("Received in area FILES"))
            << "the screen shows the area once";
        std::vector<PacketMessage> messages = MessagesOf(OnlyPacket(node));
        ASSERT_GT(messages.size(), 4u) << options;
        std::map<std::string, int> seen;
        std::set<std::string> dates, msgids;
        std::size_t parts = messages.size() - 2;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const PacketMessage& m = messages[i];
            EXPECT_TRUE(dates.insert(m.date).second) << "two messages dated " << m.date;
            EXPECT_LE(m.subject.size(), 71u);
            EXPECT_TRUE(m.text.ends_with("Download them now\r\n--- Quillox V1.3\r\n * Origin: Test BBS Origin (1:123/45)\r\n"))
                << "every part is a whole announcement";
            std::size_t files = 0;
            for (const std::string& line : SplitCrLf(m.text))
                if (line.starts_with("Filename    :  ")) {
                    ++files;
                    ++seen[line.substr(15, line.find(' ', 15) - 15)];
                }
            if (i == 0 || i + 1 == messages.size()) {
                EXPECT_EQ(m.subject.find('('), std::string::npos) << m.subject;
                continue;
            }
            std::string number = " (" + std::to_string(i) + "/" + std::to_string(parts) + ")";
            EXPECT_TRUE(m.subject.ends_with(number)) << m.subject;
            EXPECT_EQ(m.subject.size(), 71u) << "the board's name is cut for the part number";
            if (files > 1) {
                EXPECT_LE(m.text.size(), kLimit) << options << " part " << i;
            }
            if (std::string(options).find("kludges") != std::string::npos) {
                EXPECT_TRUE(msgids.insert(ControlLinesOf(m.text).at(0)).second);
            }
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kFiles + 3)) << options;
        for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    }
}

// Without the options nothing changes: no control line, no zone, one
// message per area however long.
TEST(SplitAreas, WithoutTheOptionsAnAreaIsOneMessageWithoutControlLines) {
    PosterNode node;
    PosterSetup setup;
    setup.originAddress = "2:250/10";
    node.WriteConfig(setup);
    for (int i = 0; i < 200; ++i)
        node.AddTicket("t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP",
                       "file number " + std::to_string(i), i);
    ASSERT_EQ(node.Run().exitCode, 0);
    std::string packet = OnlyPacket(node);
    EXPECT_EQ(packet.substr(34, 4), std::string(4, '\0'));
    std::vector<PacketMessage> messages = MessagesOf(packet);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_GT(messages[0].text.size(), 8u * 1024);
    EXPECT_EQ(packet.find('\x01'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(node.root() / "quillox.seq"));
    EXPECT_FALSE(std::filesystem::exists(node.root() / ".local")) << "a state directory without --kludges";
}

TEST(SplitAreas, ASizeOutsideFourToSixtyFourIsAUsageError) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
    for (const char* options : {"--split 3", "--split 65", "--split x", "--split", "--split= "}) {
        RunResult run = node.Run(std::string(options) + " 2>&1");
        EXPECT_EQ(run.exitCode, 64) << options;
        EXPECT_NE(run.output.find("Usage: quillox"), std::string::npos) << options;
        EXPECT_EQ(run.output.find("Q U I L L O X"), std::string::npos) << options;
        EXPECT_TRUE(node.Packets().empty());
    }
}
