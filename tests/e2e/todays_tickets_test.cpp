// Tickets as today's ticket processors write them, read by their keywords
// without any option (and by line position with --positional), and every
// value of them shown whole.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Puts tickets of several shapes through the poster and compares the packet's text with lines
// built here to the poster's layout. FileLine builds the expected file line, FilesOfArea cuts the
// matching part out of the one packet that OnlyPacket returns, and the table of shapes joins a
// ticket with its two readings. The later tests use the same helpers for long values, excluded and
// split areas, unreadable tickets, long file names and very many description lines. A change to
// the poster's layout therefore has to be followed in the helpers first.
const std::string kIndent(15, ' ');

// The files of the packet's message for an area: from after its heading
// up to its tear line.
std::string FilesOfArea(const std::string& packet, const std::string& area) {
    // The line end and empty line belong to the heading, so a tag that merely begins with the
    // wanted one does not match. If an area has several messages, the first is taken.
    std::string heading = "The Following File(s) have been received in area " + area + "\r\n\r\n";
    std::size_t start = packet.find(heading);
    // The text in brackets equals no expected lines, so the failed comparison names the missing
    // area by itself.
    if (start == std::string::npos) return "(no message for " + area + ")";
    start += heading.size();
    // Without a tear line the count becomes npos - start, which substr cuts down to the rest of
    // the packet.
    return packet.substr(start, packet.find("--- Quillox V1.3", start) - start);
}

// No packet and several packets both give "". A search that must find nothing passes on "" as
// well, so the tests pair it with one that must find something.
std::string OnlyPacket(const PosterNode& node) {
    std::vector<std::string> packets = node.Packets();
    return packets.size() == 1 ? ReadFile(node.inbound() / packets[0]) : std::string();
}

// An empty size means the received file was not found: the bracket with the bytes is then left
// out, but the two blanks after the name remain.
std::string FileLine(const std::string& name, const std::string& size, const std::string& origin) {
    std::string line = "Filename    :  " + name + "  " + (size.empty() ? "" : "(" + size + " Bytes)");
    // Origin starts after 45 characters if there is room. NEWS.ZIP with 4 bytes takes 34, so 11
    // blanks follow. At 45 or more, two blanks part the size from Origin; without a size the two
    // after the name already do.
    line += line.size() < 45 ? std::string(45 - line.size(), ' ') : std::string(size.empty() ? "" : "  ");
    return line + "Origin : " + origin + "\r\n";
}

// Starts with a blank because the ticket's name is put before it in the comparison.
const char* kHint =
    " does not begin with an Area line; read by the position of its lines it is announced wrongly "
    "(leave out --positional to read it by its keywords)";

// What one way of reading must give. The files text is compared whole, up to the tear line, so it
// includes the empty line that closes an entry.
struct Reading {
    std::string area;   // the message's area
    std::string files;  // its file and description lines
    bool hint;          // the screen hints at --positional
};

// One ticket with both expected readings. With received left empty no file is on the disk and the
// expected line has no size.
struct TicketShape {
    const char* name;
    std::string ticket;
    std::vector<std::pair<std::string, std::string>> received;  // name and bytes in the ticket directory
    Reading byKeyword;
    Reading byPosition;
};

// By position the first line gives the area, the second the origin, the fourth the file and the
// fifth the description; the other lines do not count. In the second shape the fourth line is
// From, so an address is expected as file name. By keyword the size comes from the file on the
// disk: "tabbed" gives 6 without any Size line. Continuation lines are indented by kIndent, whose
// 15 blanks are as wide as "Description :  ".
std::vector<TicketShape> TicketShapes() {
    return {
        {"htick's",
         "Created by HTick, written by Max Levenkov\r\nFile NEWS.ZIP\r\nArea MYFILES\r\nAreadesc My files\r\n"
         "Desc Weekly news\r\nLDesc Weekly news, issue 51\r\nLDesc with all the stories\r\nReplaces NEWS.ZIP\r\n"
         "From 2:5020/1\r\nTo 2:5020/2\r\nOrigin 2:5020/9\r\nSize 4\r\nCrc 1A2B3C4D\r\n"
         "Path 2:5020/9 1700000000 Tue Nov 14 22:13:20 2023 UTC htick/lnx 1.9.0\r\nSeenby 2:5020/1\r\nPw SECRETPW\r\n",
         {{"NEWS.ZIP", "news"}},
         {"MYFILES",
          FileLine("NEWS.ZIP", "4", "2:5020/9") + "Description :  Weekly news\r\n" + kIndent +
              "Weekly news, issue 51\r\n" + kIndent + "with all the stories\r\n\r\n",
          false},
         {"BY HTICK, WRITTEN BY MAX LEVENKOV",
          FileLine("My files", "", "NEWS.ZIP") + "Description :  Weekly news\r\n\r\n", true}},
        {"MBSE's, an 8.3 File whose Lfile is on the disk",
         "Area MBSE_FILES\r\nAreadesc MBSE BBS files\r\nOrigin 2:280/2802\r\nFrom 2:280/2802\r\nTo 2:280/2801\r\n"
         "File mbse100.tgz\r\nLfile mbse-1.0.0.tar.gz\r\nFullname mbse-1.0.0.tar.gz\r\nSize 6\r\n"
         "Date 1700000000\r\nDesc MBSE BBS 1.0.0\r\nLDesc The MBSE BBS release\r\nCrc 0A0B0C0D\r\n"
         "Created by MBSE BBS v1.0.8.4 (Linux-x86_64)\r\nPath 2:280/2802 1700000000\r\nSeenby 2:280/2801\r\n"
         "Pw SECRETPW\r\n",
         {{"mbse-1.0.0.tar.gz", "mbse10"}},
         {"MBSE_FILES",
          FileLine("mbse-1.0.0.tar.gz", "6", "2:280/2802") + "Description :  MBSE BBS 1.0.0\r\n" + kIndent +
              "The MBSE BBS release\r\n\r\n",
          false},
         {"MBSE_FILES", FileLine("2:280/2802", "", "MBSE BBS files") + "Description :  2:280/2801\r\n\r\n", false}},
        {"Allfix's",
         "Area ALLFIX_FILES\r\nOrigin 1:2/3\r\nFrom 1:2/3\r\nTo 1:2/4\r\nFile AFIX.ZIP\r\nDesc Allfix update\r\n"
         "Replaces AFIX.ZIP\r\nCrc 12345678\r\nCreated by Allfix v6.0.22\r\nPath 1:2/3 1700000000\r\n"
         "Seenby 1:2/4\r\nPw SECRETPW\r\n",
         {{"AFIX.ZIP", "allfix"}},
         {"ALLFIX_FILES", FileLine("AFIX.ZIP", "6", "1:2/3") + "Description :  Allfix update\r\n\r\n", false},
         {"ALLFIX_FILES", FileLine("1:2/4", "", "1:2/3") + "Description :  AFIX.ZIP\r\n\r\n", false}},
        {"tabs and runs of blanks",
         "Area\tTABS\r\nOrigin \t 1:1/1\t\r\nFrom 1:1/1\r\nFile  TB.ZIP \r\nDesc\t\tTabbed  text \r\n",
         {{"tb.zip", "tabbed"}},
         {"TABS", FileLine("TB.ZIP", "6", "1:1/1") + "Description :  Tabbed  text\r\n\r\n", false},
         // By position a value is what follows the first blank.
         {"AREA\tTABS", FileLine(" TB.ZIP ", "", "\t 1:1/1\t") + "Description :   text \r\n\r\n", false}},
        {"a byte-order mark",
         "\xEF\xBB\xBF"
         "Area BOM\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile B.ZIP\r\nDesc with a mark\r\n",
         {{"B.ZIP", "b"}},
         {"BOM", FileLine("B.ZIP", "1", "1:1/1") + "Description :  with a mark\r\n\r\n", false},
         {"BOM", FileLine("B.ZIP", "1", "1:1/1") + "Description :  with a mark\r\n\r\n", false}},
        {"bare keywords",
         "Area BARE\r\nOrigin\r\nFrom\r\nFile BARE.ZIP\r\nDesc\r\nLDesc\r\n",
         {{"BARE.ZIP", "bare"}},
         {"BARE", FileLine("BARE.ZIP", "4", "") + "Description :  \r\n\r\n", false},
         {"BARE", FileLine("BARE.ZIP", "4", "Origin") + "Description :  Desc\r\n\r\n", false}},
        {"several LDesc lines and no Desc",
         "Area LONG\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile L.ZIP\r\nLDesc one\r\nLDesc two\r\nLDesc three\r\n",
         {},
         {"LONG",
          FileLine("L.ZIP", "", "1:1/1") + "Description :  one\r\n" + kIndent + "two\r\n" + kIndent + "three\r\n\r\n",
          false},
         {"LONG", FileLine("L.ZIP", "", "1:1/1") + "Description :  one\r\n\r\n", false}},
    };
}

}  // namespace

TEST(TodaysTickets, EveryShapeIsReadByKeywordAndByPositionWithPositional) {
    for (const TicketShape& t : TicketShapes()) {
        for (bool positional : {false, true}) {
            const Reading& expected = positional ? t.byPosition : t.byKeyword;
            PosterNode node;
            node.WriteConfig({});
            WriteFile(node.tic() / "real.tic", t.ticket);
            // The number of bytes matters, not their content: "news" has to show up as 4 Bytes.
            for (const auto& [name, bytes] : t.received) WriteFile(node.tic() / name, bytes);
            RunResult run = node.Run(positional ? "--positional" : "");
            std::string what = std::string(t.name) + (positional ? " with --positional" : " by keyword");
            ASSERT_EQ(run.exitCode, 0) << what << "\n" << run.output;
            std::string packet = OnlyPacket(node);
            EXPECT_EQ(FilesOfArea(packet, expected.area), expected.files) << what << "\n" << packet;
            EXPECT_EQ(packet.find("SECRETPW"), std::string::npos) << what;
            // Compares found with expected, so a hint shown where none belongs fails too. Of the
            // shapes here the first alone expects it, read by position.
            EXPECT_EQ(run.output.find(std::string("real.tic") + kHint) != std::string::npos, expected.hint)
                << what << "\n"
                << run.output;
            // The screen shows the same lines.
            std::string shown = expected.files.substr(0, expected.files.find("\r\n"));
            // The screen is not compared for a line with a tab in it, which here is the origin "\t
            // 1:1/1\t" of the tab shape read by position.
            if (shown.find('\t') == std::string::npos) {
                EXPECT_NE(run.output.find("\r\n" + shown + "\r\n"), std::string::npos) << what << "\n" << run.output;
            }
        }
    }
}

// The size in all its digits (a sparse file of 4.7 GB), a name of 255
// characters, a tag and an origin of any length, each whole on the screen
// and in the packet.
TEST(TodaysTickets, SizesNamesTagsAndOriginsAreShownWhole) {
    PosterNode node;
    node.WriteConfig({});
    // 240 letters and the 11 characters of the ending. Its ticket also has the long tag, so both
    // are tested in one message.
    const std::string longName = std::string(240, 'n') + ".tar.xz.sig";  // 251
    const std::string longestName = std::string(251, 'x') + ".zip";      // 255
    const std::string tag = "FIDOSOFT.HUSKY.SRC.AND.MORE";
    struct File {
        const char* ticket;
        std::string area, name, origin;
        // 64 bits wide, since 4700000000 does not fit into 32 bits, whose largest value is
        // 4294967295.
        std::uint64_t size;
    } files[] = {
        {"1.tic", "FILES", "KERNEL.TXZ", "2:5020/1234.567@fidonet", 4700000000u},
        {"2.tic", "FILES", "linux-6.12.7-kernel-source.tar.xz", "1:1/1", 12345678},
        {"3.tic", tag, longName, "1:1/1", 7},
        {"4.tic", "FILES", longestName, "1:1/1", 1},
    };
    int arrival = 0;
    for (const File& f : files) {
        WriteFile(node.tic() / f.ticket,
                  "Area " + f.area + "\r\nOrigin " + f.origin + "\r\nFile " + f.name + "\r\nDesc whole\r\n");
        SetArrival(node.tic() / f.ticket, ++arrival);
        WriteFile(node.tic() / f.name, "");
        // resize_file needs an existing file, hence the empty one written first. Growing it sets
        // the size without writing the bytes.
        std::filesystem::resize_file(node.tic() / f.name, f.size);
    }
    RunResult run = node.Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string packet = OnlyPacket(node);
    for (const File& f : files) {
        // The line end put before it in the searches makes sure that the line starts there and
        // nothing stands before it.
        std::string line = FileLine(f.name, std::to_string(f.size), f.origin);
        EXPECT_NE(packet.find("\r\n" + line), std::string::npos) << f.ticket << "\n" << packet;
        EXPECT_NE(run.output.find("\r\n" + line), std::string::npos) << f.ticket;
    }
    // Written out by hand as a check on FileLine too: this line is exactly 45 characters long
    // before Origin, the first length that gets two blanks instead of padding.
    EXPECT_NE(packet.find("Filename    :  KERNEL.TXZ  (4700000000 Bytes)  Origin : 2:5020/1234.567@fidonet\r\n"),
              std::string::npos);
    EXPECT_NE(packet.find("received in area " + tag + "\r\n"), std::string::npos);
    EXPECT_NE(run.output.find("Received in area " + tag + "\r\n"), std::string::npos);
}

// nopost.ctl names a tag whole, or by its first 12 characters as lists
// written for the old rule do; --split parts carry the whole tag.
TEST(TodaysTickets, ExclusionsAndSplitPartsTakeTagsWhole) {
    PosterNode node;
    node.WriteConfig({});
    // The first entry has exactly 12 characters and so covers both tags that begin with it. The
    // second is longer and covers its own tag alone.
    WriteFile(node.root() / "nopost.ctl", "FIDOSOFT.HUS\r\nLINUX.KERNEL.SOURCES\r\n");
    // Three are excluded. LINUX.KERNEL.SOURCES.OLD stays because the longer entry is not a
    // beginning to match, and FIDOSOFT.HU because its 11 characters are fewer than the entry's 12.
    const char* tags[] = {"FIDOSOFT.HUSKY", "FIDOSOFT.HUSKY.SRC", "LINUX.KERNEL.SOURCES", "LINUX.KERNEL.SOURCES.OLD",
                          "FIDOSOFT.HU"};
    int arrival = 0;
    for (const char* tag : tags) {
        ++arrival;
        node.AddTicket(std::to_string(arrival) + ".tic", tag, "A.ZIP", "a", arrival);
    }
    for (int i = 0; i < 120; ++i)
        node.AddTicket("s" + std::to_string(i) + ".tic", "A.VERY.LONG.AREA.TAG.INDEED",
                       "F" + std::to_string(i) + ".ZIP", "file number " + std::to_string(i), 100 + i);
    // The 120 tickets of one area are there to make its message too long for a single part.
    RunResult run = node.Run("--split 4");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string packet = OnlyPacket(node);
    // The "\r" ends the tag where a longer one exists: without it LINUX.KERNEL.SOURCES would be
    // found in the heading of the announced .OLD area.
    for (const char* excluded : {"FIDOSOFT.HUSKY\r", "FIDOSOFT.HUSKY.SRC", "LINUX.KERNEL.SOURCES\r"})
        EXPECT_EQ(packet.find(std::string("received in area ") + excluded), std::string::npos) << excluded;
    for (const char* announced : {"LINUX.KERNEL.SOURCES.OLD\r\n", "FIDOSOFT.HU\r\n"})
        EXPECT_EQ(Count(packet, std::string("received in area ") + announced), 1u) << announced;
    std::size_t parts = Count(packet, "received in area A.VERY.LONG.AREA.TAG.INDEED\r\n");
    EXPECT_GT(parts, 1u);
    // Each message has one AREA line. Less the two messages of the other announced tags, the rest
    // must be parts, and as many headings with the whole tag must exist.
    EXPECT_EQ(parts, Count(packet, "AREA: ANNOUNCE\r\n") - 2);
}

// Another group member's ticket of mode 000: named and skipped, the other
// tickets announced; with --done it stays where it is.
TEST(TodaysTickets, AnUnreadableTicketIsNamedAndSkipped) {
    const bool root = geteuid() == 0;
    // Both ways must name the ticket and leave it in place; with --done the neighbours' moves are
    // checked as well.
    for (bool done : {false, true}) {
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("1.tic", "files", "A.ZIP", "first", 1);
        node.AddTicket("2.tic", "files", "B.ZIP", "not for us", 2);
        node.AddTicket("3.tic", "files", "C.ZIP", "third", 3);
        for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) WriteFile(node.tic() / name, "f");
        chmod((node.tic() / "2.tic").c_str(), 0);
        std::filesystem::create_directories(node.root() / "done");
        // Root reads any file: the run is then another user's.
        for (const std::filesystem::path& dir : {node.root(), node.root() / "fd"}) chmod(dir.c_str(), 0755);
        // The poster may run as a user who owns none of this, yet has to write the packet, make
        // its lock and move files here. The done directory must exist by now to get its mode.
        for (const std::filesystem::path& dir : {node.inbound(), node.tic(), node.root() / "done"})
            chmod(dir.c_str(), 0777);
        // Drops the user, the group and the further groups, so that none of root's rights remain.
        // Without root no change is needed: mode 000 shuts out the owner as well.
        RunResult run = node.RunThrough(root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "",
                                        done ? "--done C:\\\\DONE" : "");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Reading 2.tic from disk\r\nTicket 2.tic skipped: this user may not read it (DOS "
                                  "error 5)\r\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Runtime error"), std::string::npos) << run.output;
        std::string packet = OnlyPacket(node);
        // Two file lines, for A.ZIP and C.ZIP: the run went on after the ticket it could not read.
        EXPECT_EQ(Count(packet, "Filename    :  "), 2u) << packet;
        EXPECT_EQ(packet.find("B.ZIP"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(node.tic() / "2.tic"));
        EXPECT_TRUE(std::filesystem::exists(node.tic() / "B.ZIP"));
        // The listing has no bad directory: a ticket that may not be read is not treated as a
        // broken one.
        if (done) {
            EXPECT_EQ(ListDirectory(node.root() / "done"),
                      (std::vector<std::string>{"1.tic", "3.tic", "A.ZIP", "C.ZIP"}));
        }
    }
}

// An 8.3 File whose long name is on the disk: that file is the received
// one, so a run with --done announces it and moves it with its ticket
// instead of letting the ticket wait for ever.
TEST(TodaysTickets, AFileFoundByItsLongNameIsAnnouncedAndMovedWithItsTicket) {
    // LINUX-~1.TXZ is not written to the disk, so a search by the File line alone would find
    // nothing. The expected line has the long name, and its size 6 is that of "kernel".
    PosterNode node;
    node.WriteConfig({});
    std::filesystem::create_directories(node.root() / "done");
    WriteFile(node.tic() / "long.tic",
              "Area LINUX\r\nOrigin 2:1/1\r\nFile LINUX-~1.TXZ\r\n"
              "Lfile linux-6.12.7-kernel-source.tar.xz\r\nDesc The kernel\r\n");
    WriteFile(node.tic() / "linux-6.12.7-kernel-source.tar.xz", "kernel");
    RunResult run = node.Run("--done C:\\\\DONE");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A ticket that waits still ends with exit code 0, so the screen has to be searched for it.
    EXPECT_EQ(run.output.find(" waits: "), std::string::npos) << run.output;
    EXPECT_NE(OnlyPacket(node).find("\r\n" + FileLine("linux-6.12.7-kernel-source.tar.xz", "6", "2:1/1")),
              std::string::npos);
    EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{".quillox.lock"}));
    EXPECT_EQ(ListDirectory(node.root() / "done"),
              (std::vector<std::string>{"linux-6.12.7-kernel-source.tar.xz", "long.tic"}));
}

// A ticket of endless LDesc lines keeps its first hundred, says so, and
// the lines after them still count.
TEST(TodaysTickets, AHundredLDescLinesAreKept) {
    PosterNode node;
    node.WriteConfig({});
    std::string ticket = "Area MANY\r\nFile M.ZIP\r\n";
    for (int i = 1; i <= 5000; ++i) ticket += "LDesc line " + std::to_string(i) + "\r\n";
    // Origin stands after all 5000 lines: 9:9/9 in the packet proves that reading went on past the
    // hundredth.
    WriteFile(node.tic() / "many.tic", ticket + "Origin 9:9/9\r\n");
    RunResult run = node.Run();
    // The output is cut because a failure would otherwise print thousands of lines.
    ASSERT_EQ(run.exitCode, 0) << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find("Ticket many.tic: its LDesc lines after the 100th are left out\r\n"), std::string::npos);
    std::string files = FilesOfArea(OnlyPacket(node), "MANY");
    // Without a Desc line the first LDesc becomes the description; the 99 others kept follow it,
    // indented. No M.ZIP is written, so there is no size.
    EXPECT_TRUE(files.starts_with(FileLine("M.ZIP", "", "9:9/9") + "Description :  line 1\r\n"))
        << files.substr(0, 300);
    EXPECT_NE(files.find(kIndent + "line 100\r\n\r\n"), std::string::npos);
    EXPECT_EQ(files.find("line 101"), std::string::npos);
}
