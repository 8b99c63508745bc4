// The poster's options for what today's tossers, gateways and readers
// expect: --kludges gives every message its control lines and the packet
// its zones, --split writes a long area as several messages.
#include "tests/e2e/poster_node.h"
#include "tests/e2e/serial_lanes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Holds the five NUL-terminated strings of a packed message in the order they follow its fixed 14
// bytes. Those bytes (type, nodes, nets and so on) are not kept, so a test that cares about them
// reads them from the packet itself.
struct PacketMessage {
    std::string date, to, from, subject, text;
};

// Cuts out the bytes from at up to the next NUL and moves at just past that NUL, so calls in a row
// read field after field. The caller has to stand at the start of a field that ends in a NUL.
std::string CString(const std::string& bytes, std::size_t& at) {
    std::size_t end = bytes.find('\0', at);
    std::string s = bytes.substr(at, end - at);
    at = end + 1;
    return s;
}

// The messages of a type 2 packet, after its 58-byte header.
std::vector<PacketMessage> MessagesOf(const std::string& packet) {
    std::vector<PacketMessage> messages;
    // The walk goes by position alone: nothing in a packet tells where the next message starts, so
    // each one has to be read to its end to find the one after it.
    std::size_t at = 58;
    // A message starts with the word 2, low byte first, so the bytes are 02 00. The two zero bytes
    // that close a packet fail this test and end the loop. The length is checked first, so a short
    // or empty packet gives no messages instead of a read past the end.
    while (at + 14 <= packet.size() && packet[at] == 2 && packet[at + 1] == 0) {
        at += 14;
        PacketMessage m;
        // The five calls move the same position, so their order must be that of the fields in the
        // packet: date, to, from, subject, text.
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
    // The lines keep the order they have in the text, so callers can compare the whole vector or
    // take a line by its place. A text without control lines gives an empty vector.
    std::vector<std::string> lines;
    for (const std::string& line : SplitCrLf(text))
        if (!line.empty() && line[0] == '\x01') lines.push_back(line.substr(1));
    return lines;
}

// Gives the content of the packet in the inbound directory if exactly one is there, else an empty
// string. Callers notice the empty string because MessagesOf then finds no messages, and
// substr(34, 4) or at(0) throws, which fails the test.
std::string OnlyPacket(const PosterNode& node) {
    std::vector<std::string> packets = node.Packets();
    return packets.size() == 1 ? ReadFile(node.inbound() / packets[0]) : std::string();
}

// Takes what follows the last blank, so "MSGID: 2:250/10 0a1b2c3d" gives "0a1b2c3d" whatever
// address stands before it. Without a blank rfind gives npos, npos + 1 is 0, and the whole string
// comes back.
std::string Serial(const std::string& msgid) { return msgid.substr(msgid.rfind(' ') + 1); }

// Runs the poster in the node's root with a time zone of the test's choice, which TZUTC has to
// reflect. HOME points into the node and XDG_STATE_HOME is removed, so that the sequence file
// lands in the node and a value from the tester's own environment cannot lead it elsewhere.
RunResult RunInZone(const PosterNode& node, const std::string& args, const std::string& tz) {
    return RunIn(node.root(), "env -u XDG_STATE_HOME HOME=" + ShellQuote(node.root().string()) +
                                  " TZ=" + ShellQuote(tz) +
                                  " LC_ALL=C NO_FAKE_STAT=1 DOSDRIVE_C=" + ShellQuote(node.root().string()) + " " +
                                  FixedClock("1991-01-05 14:37:09") + QUILLOX_BIN + " " + args);
}

}  // namespace

// Each case has two tickets in two areas, which must give two messages. POSIX zones count the
// other way round from TZUTC: "XST+5" lies five hours behind UTC and gives -0500, "YST-5:30" lies
// ahead and gives 0530, without a plus sign.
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
        // Offsets 34 and 36 hold the zones of origin and destination as words with the low byte
        // first: zone 2 is 02 00, zone 3 is 03 00. The length 4 is needed because a string built
        // from the literal alone would end at its first zero byte.
        EXPECT_EQ(packet.substr(34, 4), std::string("\x02\x00\x03\x00", 4)) << c.name << ": zones";
        std::vector<PacketMessage> messages = MessagesOf(packet);
        ASSERT_EQ(messages.size(), 2u) << c.name;
        std::set<std::string> serials;
        for (const PacketMessage& m : messages) {
            std::vector<std::string> lines = ControlLinesOf(m.text);
            std::vector<std::string> expected;
            if (std::string(c.echoArea) == "NETMAIL") expected.push_back("INTL 3:444/5 2:250/10");
            // A netmail has INTL in front of the four lines common to both kinds, so five lines
            // are due there and four in echomail. This has to stop the test on a mismatch, as the
            // code below indexes into lines.
            ASSERT_EQ(lines.size(), expected.size() + 4) << c.name << "\n" << m.text;
            // The serial is not known beforehand, so it is copied from the message itself, and the
            // comparison checks just the line around it. The index is worked out before the push:
            // 0 in echomail, 1 in a netmail after INTL.
            expected.push_back("MSGID: 2:250/10 " + Serial(lines[expected.size()]));
            expected.push_back("PID: Quillox " QUILLOX_VERSION);
            expected.push_back(std::string("TZUTC: ") + c.tzutc);
            expected.push_back("CHRS: CP437 2");
            EXPECT_EQ(lines, expected) << c.name;
            // Four lines were pushed since the MSGID line was looked up, so size() - 4 leads back
            // to it. The length and the set of serials check what the copied serial left open
            // above.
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
    // The output of each run is thrown away, so the texts of ten runs do not mix; the packets they
    // leave are what counts.
    const std::string poster = std::string(QUILLOX_BIN) + " --kludges >/dev/null";
    std::string tenAtOnce;
    // Every command ends in "&" and so runs in the background. The closing "wait" keeps the script
    // from returning, and the packets from being counted, before all ten have finished.
    for (int i = 0; i < 10; ++i) tenAtOnce += poster + " & ";
    RunResult run = node.RunScript(tenAtOnce + "wait");
    // A plain "wait" returns 0 whatever its jobs returned, so this shows that the script itself
    // ran. That each poster did its work shows in the number of messages below.
    ASSERT_EQ(run.exitCode, 0);
    std::set<std::string> serials;
    std::size_t messages = 0;
    // The serials of all packets go into one set. One ticket gives one message a run, so 2 + 10
    // runs make 12 messages, and 12 different serials mean that no two runs took the same one.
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
    // The path is relative to the node's root, which is also the HOME of its runs. It is where the
    // poster keeps its serials when no --sequence is given.
    const std::string stateFile = ".local/state/quillox/quillox.seq";
    struct Case {
        const char* name;
        const char* originAddress;
        // With nullptr no file is made, though its directory is.
        const char* sequence;  // the file's text, or "dir" for a directory in its place
        bool asNobody;         // the sequence file (of --sequence) is root's, not the running user's
        int exitCode;
        const char* shown;
    } cases[] = {
        {"an origin without a zone", "250/10", nullptr, false, 13, "has no zone"},
        {"an origin in zone 0", "0:250/10", nullptr, false, 13, "has no zone"},
        {"a sequence file in a directory's place", "2:250/10", "dir", false, 5,
         "Runtime error 5 at PrepareControlLines"},
        {"a sequence file this user may not write", "2:250/10", "00000001\r\n", true, 5,
         "Runtime error 5 at PrepareControlLines"},
        {"a damaged sequence file", "2:250/10", "garbage", false, 0, "was damaged; it is written anew"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        // Only root can switch to another user, and root itself could write the file whatever its
        // mode, so the case makes no sense without the switch. It is noted and passed over, and
        // the other cases still run.
        if (c.asNobody && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = c.originAddress;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        // The other user's case names its file with --sequence and keeps it in the node's root,
        // which is opened to that user below; the other cases use the default place.
        std::filesystem::path sequence = node.root() / (c.asNobody ? "shared.seq" : stateFile);
        std::filesystem::create_directories(sequence.parent_path());
        if (c.sequence != nullptr && std::string(c.sequence) == "dir") {
            // A directory under the file's own name cannot be opened for writing as a file, which
            // brings about error 5 even for root, whom no file mode would stop.
            std::filesystem::create_directories(sequence);
        } else if (c.sequence != nullptr) {
            WriteFile(sequence, c.sequence);
        }
        // The node is opened to user 65534 as far as a run needs: directories it may enter and
        // read, and an inbound directory it may write to. Without this the run could fail over one
        // of them, and the case would say nothing about the sequence file.
        if (c.asNobody) {
            for (const std::filesystem::path& dir : {node.root(), node.root() / "fd", node.tic()})
                chmod(dir.c_str(), 0755);
            chmod(node.inbound().c_str(), 0777);
        }
        // The user, the group and the additional groups are all given up, so that no group right
        // left over from root makes the file writable.
        RunResult run =
            node.RunThrough(c.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "",
                            c.asNobody ? "--kludges --sequence " + ShellQuote(sequence.string()) : "--kludges");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.name << "\n" << run.output;
        // A refused run must leave the inbound directory empty and must not have come to the first
        // ticket. The check thus covers the order of the steps as well as the exit code.
        if (c.exitCode != 0) {
            EXPECT_TRUE(ListDirectory(node.inbound()).empty()) << c.name;
            EXPECT_EQ(run.output.find("Reading 1.tic"), std::string::npos) << c.name << ": the run went on";
        } else {
            // After a good run the file holds the last serial given, as text with CR LF. For the
            // damaged file this also shows that "garbage" was replaced as a whole.
            std::string stored = ReadFile(sequence);
            std::string serial = Serial(ControlLinesOf(MessagesOf(OnlyPacket(node)).at(0).text).at(0));
            EXPECT_EQ(stored, serial + "\r\n") << c.name;
        }
    }
    // The skip comes after the loop, so the cases that can run have been checked by then. A
    // failure among them still counts as a failure, not as a skip.
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to run as:" << skipped;
}

TEST(SplitAreas, ALongAreaIsWrittenInPartsThatKeepEveryFileOnce) {
    constexpr int kFiles = 300;
    // The value of --split counts units of 1024 bytes, so the 4 given below must keep a message
    // text within 4096 bytes.
    constexpr std::size_t kLimit = 4 * 1024;
    PosterNode node;
    PosterSetup setup;
    setup.boardName = std::string(60, 'B');  // the part number must still fit the subject
    setup.comment1 = "Download them now";
    setup.originAddress = "1:123/45";
    setup.destAddress = "1:234/67";
    node.WriteConfig(setup);
    // The three areas are meant to come out in the order before, files, after. The loop over the
    // messages relies on that: it takes the first and the last message as the short areas and
    // everything between them as parts of the long one.
    node.AddTicket("a.tic", "before", "FIRST.ZIP", "the area before", 0);
    for (int i = 0; i < kFiles; ++i)
        node.AddTicket("t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP",
                       "file number " + std::to_string(i), 1 + i);
    node.AddTicket("big.tic", "files", "BIG.ZIP", std::string(250, 'x'), kFiles + 1);
    node.AddTicket("z.tic", "after", "LAST.ZIP", "the area after", kFiles + 2);
    for (const char* options : {"--split 4", "--split=4 --kludges"}) {
        // The packet of the pass before must go, or OnlyPacket would find two and return an empty
        // string.
        for (const std::string& packet : node.Packets()) std::filesystem::remove(node.inbound() / packet);
        RunResult run = node.Run(options);
        ASSERT_EQ(run.exitCode, 0) << options;
        // The first and the last hit are at the same place only if the heading is not repeated, so
        // a heading shown again for each part would fail here.
        EXPECT_EQ(run.output.find("Received in area FILES"), run.output.rfind("Received in area FILES"))
            << "the screen shows the area once";
        std::vector<PacketMessage> messages = MessagesOf(OnlyPacket(node));
        // More than four messages, less the two short areas, leave at least three parts. That way
        // there is a middle part too, neither the first nor the last of its area.
        ASSERT_GT(messages.size(), 4u) << options;
        std::map<std::string, int> seen;
        std::set<std::string> dates, msgids;
        std::size_t parts = messages.size() - 2;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const PacketMessage& m = messages[i];
            // insert reports false for a value already in the set, so each message needs a date of
            // its own although one run writes them all.
            EXPECT_TRUE(dates.insert(m.date).second) << "two messages dated " << m.date;
            // A subject may take 72 bytes with its closing NUL, which leaves 71 characters.
            EXPECT_LE(m.subject.size(), 71u);
            EXPECT_TRUE(
                m.text.ends_with("Download them now\r\n--- Quillox V1.3\r\n * Origin: Test BBS Origin (1:123/45)\r\n"))
                << "every part is a whole announcement";
            std::size_t files = 0;
            for (const std::string& line : SplitCrLf(m.text))
                if (line.starts_with("Filename    :  ")) {
                    ++files;
                    // The label with its blanks is 15 characters long, so the name starts at
                    // position 15 and runs to the next blank.
                    ++seen[line.substr(15, line.find(' ', 15) - 15)];
                }
            if (i == 0 || i + 1 == messages.size()) {
                EXPECT_EQ(m.subject.find('('), std::string::npos) << m.subject;
                continue;
            }
            // Message 0 is the area before, so the index of a part is also its number. With 12
            // messages there are 10 parts, and message 3 must end in " (3/10)".
            std::string number = " (" + std::to_string(i) + "/" + std::to_string(parts) + ")";
            EXPECT_TRUE(m.subject.ends_with(number)) << m.subject;
            // The name of 60 characters is too long to fit with the rest, so the subject must be
            // filled to its last place. A shorter one would mean that more of the name was cut
            // than needed.
            EXPECT_EQ(m.subject.size(), 71u) << "the board's name is cut for the part number";
            // A file's entry is not divided, so a part with a single file cannot be made any
            // smaller and may pass the limit. Parts with more files have no such excuse.
            if (files > 1) {
                EXPECT_LE(m.text.size(), kLimit) << options << " part " << i;
            }
            if (std::string(options).find("kludges") != std::string::npos) {
                EXPECT_TRUE(msgids.insert(ControlLinesOf(m.text).at(0)).second);
            }
        }
        // The 300 numbered files plus FIRST.ZIP, BIG.ZIP and LAST.ZIP make 303 names. This finds a
        // lost file; a doubled one would leave the number of names as it is, so the counts are
        // checked as well.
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
    // The text must be more than twice as long as the smallest --split size, so the single message
    // cannot be put down to a short area.
    EXPECT_GT(messages[0].text.size(), 8u * 1024);
    // The search covers the packet header as well as the texts, so nothing in the setup may put a
    // byte 01h there. January counts as month 0, and the origin 2:250/10 gives FAh and 0Ah. A node
    // number 1, for instance, would make this fail without any control line.
    EXPECT_EQ(packet.find('\x01'), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(node.root() / "quillox.seq"));
    EXPECT_FALSE(std::filesystem::exists(node.root() / ".local")) << "a state directory without --kludges";
}

TEST(SplitAreas, ASizeOutsideFourToSixtyFourIsAUsageError) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
    // 3 and 65 lie just outside the range. The redirection added below is taken away by the shell,
    // so "--split" stands without a value and "--split= " arrives with an empty one.
    for (const char* options : {"--split 3", "--split 65", "--split x", "--split", "--split= "}) {
        RunResult run = node.Run(std::string(options) + " 2>&1");
        EXPECT_EQ(run.exitCode, 64) << options;
        EXPECT_NE(run.output.find("Usage: quillox"), std::string::npos) << options;
        // The program's title must not appear, which shows that the options are checked before the
        // run proper begins.
        EXPECT_EQ(run.output.find("Q U I L L O X"), std::string::npos) << options;
        EXPECT_TRUE(node.Packets().empty());
    }
}

namespace {

// Gives a number from 0 to 65535 as two bytes, low byte first: 1991 is 07C7h and becomes C7 07.
// The braces make a string of these two characters.
std::string Word(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The packet header of a run at 14:37:09 on 5 January 1991, words at the
// given offsets set, every other byte after the time 0 but for the type.
std::string PacketHeader(const std::vector<std::pair<std::size_t, unsigned>>& words) {
    // Ten words make 20 bytes, and 38 zero bytes fill up the 58. The date and time start at offset
    // 4 with the year; the month counts from 0, so January is 0, and the type 2 stands at offset
    // 18.
    std::string header = Word(0) + Word(0) + Word(1991) + Word(0) + Word(5) + Word(14) + Word(37) + Word(9) + Word(0) +
                         Word(2) + std::string(38, '\0');
    // Each word replaces exactly two bytes, so the header keeps its length of 58 and later offsets
    // stay right.
    for (const auto& [offset, value] : words) header.replace(offset, 2, Word(value));
    return header;
}

}  // namespace

// Points, domains and blanks in lines 4 and 5: the packet header (type 2+
// when a point is involved), the message header, the routing lines of a
// netmail with and without --kludges, MSGID and the origin line.
TEST(Addresses, PointsAndDomainsGoWhereTheStandardsPutThem) {
    // INTL appears without --kludges only if the zones differ, but with it even inside one zone.
    // FMPT and TOPT carry the points of origin and destination in a netmail. In echomail the point
    // shows in MSGID and the origin line instead, with no routing lines.
    struct Case {
        const char* name;
        const char* origin;
        const char* destination;
        const char* echoArea;
        bool kludges;
        // Offsets 20 and 22 hold the nets. If the origin is a point, 20 holds FFFFh and the real
        // net moves to 38; a point at the destination alone leaves 20 as it is. The word 1 at 44
        // is repeated at 40 with its bytes swapped, as 0100h. Points stand at 50 and 52.
        std::vector<std::pair<std::size_t, unsigned>> header;
        // The order is origin node, destination node, origin net, destination net: 2:250/10 to
        // 1:234/67 gives 10, 67, 250, 234. The origin's real net stands here even when the packet
        // header has FFFFh.
        std::string messageNodes;               // the four words after the message type
        std::vector<std::string> controlLines;  // MSGID's serial as "*"
        const char* originLineAddress;
    } cases[] = {
        {"a point's netmail to its boss",
         "2:250/10.5",
         "2:250/10",
         "NETMAIL",
         false,
         {{0, 10},
          {2, 10},
          {20, 0xFFFF},
          {22, 250},
          {34, 2},
          {36, 2},
          {38, 250},
          {40, 0x0100},
          {44, 1},
          {46, 2},
          {48, 2},
          {50, 5}},
         Word(10) + Word(10) + Word(250) + Word(250),
         {"FMPT 5"},
         "2:250/10.5"},
        {"a netmail to a point, with the control lines",
         "2:250/10",
         "2:250/10.7",
         "NETMAIL",
         true,
         {{0, 10}, {2, 10}, {20, 250}, {22, 250}, {34, 2}, {36, 2}, {40, 0x0100}, {44, 1}, {46, 2}, {48, 2}, {52, 7}},
         Word(10) + Word(10) + Word(250) + Word(250),
         {"INTL 2:250/10 2:250/10", "TOPT 7", "MSGID: 2:250/10 *", "PID: Quillox " QUILLOX_VERSION, "TZUTC: 0000",
          "CHRS: CP437 2"},
         "2:250/10"},
        {"an interzone netmail without the control lines",
         "2:250/10",
         "1:234/67",
         "NETMAIL",
         false,
         {{0, 10}, {2, 67}, {20, 250}, {22, 234}},
         Word(10) + Word(67) + Word(250) + Word(234),
         {"INTL 1:234/67 2:250/10"},
         "2:250/10"},
        {"a netmail in one zone between nodes",
         "2:250/10",
         "2:250/1",
         "NETMAIL",
         false,
         {{0, 10}, {2, 1}, {20, 250}, {22, 250}},
         Word(10) + Word(1) + Word(250) + Word(250),
         {},
         "2:250/10"},
        {"echomail from a point with a domain",
         "2:5020/1234.567@fidonet",
         "2:5020/1234",
         "announce",
         true,
         {{0, 1234},
          {2, 1234},
          {20, 0xFFFF},
          {22, 5020},
          {34, 2},
          {36, 2},
          {38, 5020},
          {40, 0x0100},
          {44, 1},
          {46, 2},
          {48, 2},
          {50, 567}},
         Word(1234) + Word(1234) + Word(5020) + Word(5020),
         {"MSGID: 2:5020/1234.567@fidonet *", "PID: Quillox " QUILLOX_VERSION, "TZUTC: 0000", "CHRS: CP437 2"},
         "2:5020/1234.567@fidonet"},
        {"addresses with blanks around them and in them",
         " 1: 234/ 567 ",
         "1:234/1 ",
         "announce",
         false,
         {{0, 567}, {2, 1}, {20, 234}, {22, 234}},
         Word(567) + Word(1) + Word(234) + Word(234),
         {},
         "1:234/567"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = c.origin;
        setup.destAddress = c.destination;
        setup.echoArea = c.echoArea;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        RunResult run = node.Run(c.kludges ? "--kludges" : "");
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        std::string packet = OnlyPacket(node);
        // The header and the fixed part of one message must be there before pieces are cut from
        // them; an empty string from OnlyPacket stops here with the case's name instead of an
        // exception.
        ASSERT_GT(packet.size(), 58u + 14u) << c.name;
        EXPECT_EQ(packet.substr(0, 58), PacketHeader(c.header)) << c.name;
        EXPECT_EQ(packet.substr(58, 10), Word(2) + c.messageNodes) << c.name;
        std::vector<PacketMessage> messages = MessagesOf(packet);
        ASSERT_EQ(messages.size(), 1u) << c.name;
        std::vector<std::string> lines = ControlLinesOf(messages[0].text);
        // The lines are changed in place: everything after the last blank becomes "*", so the
        // table can hold the complete MSGID line although its serial changes from run to run.
        for (std::string& line : lines)
            if (line.starts_with("MSGID: ")) line = line.substr(0, line.rfind(' ') + 1) + "*";
        EXPECT_EQ(lines, c.controlLines) << c.name;
        // The routing lines open a netmail; echomail starts with its AREA line.
        std::string start = std::string(c.echoArea) == "NETMAIL"
                                ? (c.controlLines.empty() ? "\r\nThe Following" : "\x01" + c.controlLines[0] + "\r\n")
                                : "AREA: ANNOUNCE\r\n";
        // A netmail without routing or control lines must open with the empty line before its
        // text. In the others the first expected control line has to be the very first thing in
        // the message.
        EXPECT_TRUE(messages[0].text.starts_with(start)) << c.name << "\n" << messages[0].text;
        EXPECT_TRUE(
            messages[0].text.ends_with(std::string(" * Origin: Test BBS Origin (") + c.originLineAddress + ")\r\n"))
            << c.name << "\n"
            << messages[0].text;
    }
}

// A line 4 or 5 that holds something other than an address ends the run
// with error 13 before any ticket is read or anything written.
TEST(Addresses, ALineThatIsNoAddressIsRefusedBeforeAnythingIsWritten) {
    // The cases are text after a complete address, a net without a node, a word without any
    // numbers, and a node above 65535, the most a word of the packet can hold.
    struct Case {
        const char* origin;
        const char* destination;
        const char* shown;
    } cases[] = {
        {"2:250/10 junk", "2:250/1", "The origin address (line 4) \"2:250/10 junk\" is no node address"},
        {"1:123", "2:250/1", "The origin address (line 4) \"1:123\" is no node address"},
        {"2:250/10", "fidonet", "The destination address (line 5) \"fidonet\" is no node address"},
        {"2:250/10", "2:250/70000", "The destination address (line 5) \"2:250/70000\" is no node address"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = c.origin;
        setup.destAddress = c.destination;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, 13) << c.origin << "\n" << run.output;
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
        // The routine named here is the one that reads the settings, so the address is refused
        // there and not later, when a packet is already being built.
        EXPECT_NE(run.output.find("Runtime error 13 at ReadConfiguration"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Reading 1.tic"), std::string::npos);
        EXPECT_TRUE(ListDirectory(node.inbound()).empty());
    }
}

// The serials of one user are kept in one place, whichever configuration a
// run reads: two configurations run in the same second never share one.
TEST(Serials, TwoConfigurationsOfOneUserNeverRepeatAMsgid) {
    struct Case {
        const char* name;
        std::string environment;  // before the poster, after the node's own
        std::string stateFile;    // relative to the node
    } cases[] = {
        {"under $HOME", "", ".local/state/quillox/quillox.seq"},
        {"under $XDG_STATE_HOME", "env XDG_STATE_HOME=", "xdg/quillox/quillox.seq"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = "2:250/10";
        setup.destAddress = "2:250/1";
        node.WriteConfig(setup, "one/quillox.cfg");
        // The second configuration writes netmail and the first does not, so the two differ in
        // more than their place and yet must draw on the same serials.
        setup.echoArea = "netmail";
        node.WriteConfig(setup, "two/quillox.cfg");
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        // The variable is set through env right before the poster, so it wins over the environment
        // the node prepares. An empty wrapper leaves the state directory to HOME.
        std::string wrapper = c.environment.empty() ? "" : c.environment + ShellQuote((node.root() / "xdg").string());
        std::set<std::string> serials;
        // The configurations take turns, so each comes back after the other has used a serial. Had
        // each a count of its own, the frozen clock would give both the same serials.
        for (const char* config : {"one/quillox.cfg", "two/quillox.cfg", "one/quillox.cfg", "two/quillox.cfg"}) {
            RunResult run = node.RunThrough(wrapper, std::string("--kludges ") + config);
            ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        }
        // The MSGID line is looked for by its name, because in a netmail with --kludges the INTL
        // line stands before it.
        for (const std::string& packet : node.Packets())
            for (const PacketMessage& m : MessagesOf(ReadFile(node.inbound() / packet)))
                for (const std::string& line : ControlLinesOf(m.text))
                    if (line.starts_with("MSGID: ")) serials.insert(Serial(line));
        EXPECT_EQ(serials.size(), 4u) << c.name;
        struct stat st {};
        ASSERT_EQ(stat((node.root() / c.stateFile).c_str(), &st), 0) << c.name;
        // The mask drops the file type bits that st_mode carries as well. The file is open to its
        // owner alone, and so is its directory, which is checked next.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
        ASSERT_EQ(stat((node.root() / c.stateFile).parent_path().c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        // All serials have eight digits, so their order as strings is that of their numbers, and
        // the last in the set is the highest. The file must hold that one, as each run goes on
        // from the serial before.
        EXPECT_EQ(ReadFile(node.root() / c.stateFile), *serials.rbegin() + "\r\n") << c.name;
        for (const char* beside : {"one/quillox.seq", "two/quillox.seq", "quillox.seq"})
            EXPECT_FALSE(std::filesystem::exists(node.root() / beside)) << c.name << ": " << beside;
    }
}

// Where the serials go besides the state directory: --sequence names a
// file for the users of one node (0660 less the umask); quillox.seq beside
// a configuration is a floor that is never written again; with no state
// directory the file beside the configuration is used, and the screen
// says so.
TEST(Serials, ASharedFileAFloorAndTheFallbackBesideTheConfiguration) {
    // The mode of a new --sequence file follows the umask: 0660 less 002 stays 0660, less 022 it
    // is 0640. The file that the script makes with printf is 0644 and must stay so, although a new
    // one in the state directory gets 0600.
    struct Case {
        const char* name;
        std::string script;  // shell commands before the poster
        std::string options;
        const char* besideConfig;  // quillox.seq beside the configuration before the run, or nullptr
        std::string serialFile;    // where the serial is kept, relative to the node
        unsigned mode;
        const char* shown;
        std::string firstSerial;  // "" when the clock gives it (the next of the file's lane)
    } cases[] = {
        {"--sequence under umask 002", "umask 002;", "--sequence shared.seq", nullptr, "shared.seq", 0660, nullptr, ""},
        {"--sequence under umask 022", "umask 022;", "--sequence shared.seq", nullptr, "shared.seq", 0640, nullptr, ""},
        {"the old file beside the configuration as a floor", "", "", "fffff000\r\n", ".local/state/quillox/quillox.seq",
         0600, nullptr, SerialInLane(0xfffff001, OwnSerialLane())},
        {"a floor below the clock", "", "", "00000010\r\n", ".local/state/quillox/quillox.seq", 0600, nullptr, ""},
        // At the top of the range the serials start again from the clock,
        // and the screen says so; the floor is passed once and for all.
        {"a floor at the top", "", "", "FFFFFFFF\r\n", ".local/state/quillox/quillox.seq", 0600,
         "The MSGID serials reached FFFFFFFF: they start again at 2785", ""},
        {"a sequence file at the top above a floor below it",
         "mkdir -p .local/state/quillox; printf 'FFFFFFFF\\r\\n' > .local/state/quillox/quillox.seq;", "",
         "FFFFFFFE\r\n", ".local/state/quillox/quillox.seq", 0644,
         "The MSGID serials reached FFFFFFFF: they start again at 2785", ""},
        {"no HOME and no XDG_STATE_HOME", "unset HOME;", "", nullptr, "quillox.seq", 0644,
         "No state directory ($XDG_STATE_HOME or $HOME) for the MSGID serials: they are kept in quillox.seq", ""},
        {"a state directory that cannot be made", "HOME=/proc/self;", "", "00000001\r\n", "quillox.seq", 0644,
         "they are kept in quillox.seq", ""},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = "2:250/10";
        setup.destAddress = "2:250/1";
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        if (c.besideConfig != nullptr) WriteFile(node.root() / "quillox.seq", c.besideConfig);
        // The umask is set first, so that the tester's own does not count, and a case's script can
        // still change it. Scripts also run before the poster starts, so their HOME and files are
        // in place by then.
        RunResult run = node.RunScript("umask 022; " + c.script + " exec " + QUILLOX_BIN + " --kludges " + c.options);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        std::string serial = Serial(ControlLinesOf(MessagesOf(OnlyPacket(node)).at(0).text).at(0));
        // Only the floor above the clock has a serial of its own in the table: after FFFFF000h the
        // next number to start from is FFFFF001h. In the other cases the clock decides, be it
        // because the floor is lower or because the range is used up.
        if (!c.firstSerial.empty()) {
            EXPECT_EQ(serial, c.firstSerial) << c.name;
        } else {
            // A file given by --sequence uses the lane for shared files; the state directory and
            // the file beside the configuration use the user's own lane.
            unsigned lane = c.options.empty() ? OwnSerialLane() : SharedSerialLane;
            // 663086229 is 14:37:09 UTC on 5 January 1991 in seconds since 1970, or 2785E495h.
            // Hence the messages expected above end in "start again at 2785".
            EXPECT_EQ(serial, SerialInLane(663086229, lane)) << c.name << ": the clock's serial";
        }
        EXPECT_EQ(ReadFile(node.root() / c.serialFile), serial + "\r\n") << c.name;
        struct stat st {};
        // If the file is missing, st stays all zero and the comparison of the modes below fails,
        // so the result of the call needs no check of its own.
        stat((node.root() / c.serialFile).c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.name;
        // If the file beside the configuration is itself the place for the serials, it has to
        // change, so it is compared only when the serials are kept elsewhere.
        if (c.besideConfig != nullptr && c.serialFile != "quillox.seq") {
            EXPECT_EQ(ReadFile(node.root() / "quillox.seq"), c.besideConfig) << c.name << ": the floor was written";
        }
        if (c.shown != nullptr) {
            EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.name << "\n" << run.output;
        } else {
            EXPECT_EQ(run.output.find("No state directory"), std::string::npos) << c.name;
        }
    }
}

// CHRS says what the text is: a message with a ticket's UTF-8 text is
// UTF-8 through and through (the configured texts and the other tickets'
// code page 437 converted); otherwise code page 437. Without --kludges a
// message is code page 437, UTF-8 text converted. The screen shows each
// text as the message has it; the dry run shows a message in the set its
// CHRS line names, one without as code page 437 (as a reader takes it).
TEST(Charset, ChrsNamesTheSetTheMessageIsWrittenIn) {
    // The literals are broken after a \x escape because such an escape takes in every hex digit
    // that follows: "\x9Cber" would read the b and the e as part of the number.
    const std::string utf8 =
        "\xC3\x9C"
        "ber Gr\xC3\xB6\xC3\x9F"
        "e";  // "Über Größe"
    const std::string cp437 =
        "\x9A"
        "ber Gr\x94\xE1"
        "e";  // the same in code page 437
    // In the mixed case the first ticket makes the whole message UTF-8, so the second one's 9Ah
    // for Ü becomes C3h 9Ch and the comment's 81h for ü becomes C3h BCh. Without --kludges the
    // change goes the other way and both descriptions end up in code page 437.
    struct Case {
        const char* name;
        std::vector<std::string> descriptions;  // one ticket each, in one area
        bool kludges;
        const char* chrs;                      // nullptr: no control lines
        std::vector<std::string> shownInText;  // description texts as the packet has them
        std::string comment;                   // the comment line as the packet has it
        std::vector<std::string> onScreen;     // the descriptions on the screen, in C.UTF-8
        std::vector<std::string> inDryRun;     // the descriptions in the dry run's message
    } cases[] = {
        {"plain ASCII",
         {"Weekly news"},
         true,
         "CP437 2",
         {"Weekly news"},
         "Gr\x81\xE1"
         "e",
         {"Weekly news"},
         {"Weekly news"}},
        {"code page 437",
         {cp437},
         true,
         "CP437 2",
         {cp437},
         "Gr\x81\xE1"
         "e",
         {"Über Größe"},
         {"Über Größe"}},
        {"UTF-8",
         {utf8},
         true,
         "UTF-8 4",
         {utf8},
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         {"Über Größe"},
         {"Über Größe"}},
        {"UTF-8 beside code page 437",
         {utf8, cp437, "plain"},
         true,
         "UTF-8 4",
         {utf8, utf8, "plain"},
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         {"Über Größe", "Über Größe", "plain"},
         {"Über Größe", "Über Größe", "plain"}},
        {"UTF-8 without --kludges",
         {utf8, cp437},
         false,
         nullptr,
         {cp437, cp437},
         "Gr\x81\xE1"
         "e",
         {"Über Größe", "Über Größe"},
         {"Über Größe", "Über Größe"}},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = "2:250/10";
        setup.destAddress = "2:250/1";
        setup.comment1 =
            "Gr\x81\xE1"
            "e";  // "Grüße" as the installer writes it, in code page 437
        node.WriteConfig(setup);
        for (std::size_t i = 0; i < c.descriptions.size(); ++i)
            node.AddTicket(std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP", c.descriptions[i],
                           static_cast<int>(i));
        const std::string options = c.kludges ? "--kludges" : "";
        // The dry run comes first, and the same tickets serve the real run after it. As OnlyPacket
        // later finds exactly one packet, this also shows that the dry run wrote none. The locale
        // C.UTF-8 lets the output be compared with the UTF-8 texts of the table.
        RunResult dry = node.Run("-n " + options, "1991-01-05 14:37:09", "C.UTF-8");
        ASSERT_EQ(dry.exitCode, 0) << c.name << "\n" << dry.output;
        // This heading divides the output: before it stands the announcement on the screen, from
        // it on the message as it would be written. They are searched apart, so a text found in
        // one cannot stand in for the other.
        std::size_t message = dry.output.find("Message 1 of 1\r\n");
        ASSERT_NE(message, std::string::npos) << c.name << "\n" << dry.output;
        std::string screen = dry.output.substr(0, message);
        std::string dryMessage = dry.output.substr(message);
        for (const std::string& description : c.onScreen)
            EXPECT_NE(screen.find("\r\nDescription :  " + description + "\r\n"), std::string::npos) << c.name << "\n"
                                                                                                    << screen;
        for (const std::string& description : c.inDryRun)
            EXPECT_NE(dryMessage.find("\r\nDescription :  " + description + "\r\n"), std::string::npos)
                << c.name << "\n"
                << dryMessage;
        EXPECT_NE(dryMessage.find("\r\nGrüße\r\n"), std::string::npos) << c.name << "\n" << dryMessage;

        RunResult run = node.Run(options, "1991-01-05 14:37:09", "C.UTF-8");
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        std::vector<PacketMessage> messages = MessagesOf(OnlyPacket(node));
        ASSERT_EQ(messages.size(), 1u) << c.name;
        const std::string& text = messages[0].text;
        std::vector<std::string> lines = ControlLinesOf(text);
        if (c.chrs == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_FALSE(lines.empty()) << c.name;
            // CHRS is the last of the control lines, so it is taken from the end, whatever comes
            // before it.
            EXPECT_EQ(lines.back(), std::string("CHRS: ") + c.chrs) << c.name;
        }
        for (const std::string& description : c.shownInText)
            EXPECT_NE(text.find("Description :  " + description + "\r\n"), std::string::npos) << c.name << "\n" << text;
        // The comment is tied to the line end before it and the tear line after it, so the match
        // covers the complete line and nothing can follow its text unnoticed.
        EXPECT_NE(text.find("\r\n" + c.comment + "\r\n--- Quillox V1.3"), std::string::npos) << c.name << "\n" << text;
    }
}

// The origin line keeps to the 79 characters of FTS-0004: the text of line
// 8 is cut, the address is whole.
TEST(OriginLine, TheTextIsCutSoThatTheLineFits79Characters) {
    // " * Origin: " takes 11 characters, and the blank and brackets around the address 3 more.
    // With the 8 of "2:250/10" this leaves 79 - 22 = 57 for the text, so 57 pass whole and 100 are
    // cut to 57. The address with point and domain has 23 characters and leaves 42.
    struct Case {
        std::string text;
        const char* address;
        std::string line;
    } cases[] = {
        {"Test BBS Origin", "2:250/10", " * Origin: Test BBS Origin (2:250/10)"},
        {std::string(57, 'o'), "2:250/10", " * Origin: " + std::string(57, 'o') + " (2:250/10)"},
        {std::string(100, 'o'), "2:250/10", " * Origin: " + std::string(57, 'o') + " (2:250/10)"},
        {std::string(100, 'o'), "2:5020/1234.567@fidonet",
         " * Origin: " + std::string(42, 'o') + " (2:5020/1234.567@fidonet)"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originLine = c.text;
        setup.originAddress = c.address;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        ASSERT_EQ(node.Run().exitCode, 0);
        std::vector<PacketMessage> messages = MessagesOf(OnlyPacket(node));
        ASSERT_EQ(messages.size(), 1u);
        std::vector<std::string> lines = SplitCrLf(messages[0].text);
        ASSERT_FALSE(lines.empty());
        // The origin line must be the last of the message, so it is taken from the end and
        // compared whole, with the cut text and the full address.
        EXPECT_EQ(lines.back(), c.line) << c.address;
        EXPECT_LE(lines.back().size(), 79u);
    }
}
