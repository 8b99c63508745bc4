// How the poster reads today's tickets: by their keywords, as today's
// ticket processors write them (--positional: by line position); --done
// moves what a run announced out of the ticket directory once its packet
// is out.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Runs the poster on directories of the test's own making and judges it by what it leaves behind:
// exit code, screen output, packets and directory listings. A test writes the configuration, puts
// tickets and received files into the ticket directory, runs the poster and then reads these
// results. The keyword and the positional test share one table, so the same texts are held against
// both ways of reading. The --done tests compare complete listings, so a file too many fails like
// a file too few. Cases in a loop get a fresh node, so no case sees another's files.
struct RealTicket {
    const char* name;
    std::string text;
    // What --keywords must announce; area "" when the ticket is skipped.
    const char* area;
    // This field and the two after it are not compared when area is "": the keyword test moves on
    // to its next run before it reaches them.
    const char* fileName;
    const char* origin;
    const char* description;
};

// Two tests walk this table. The positional one ignores the expected fields and works out its own
// from the first and fifth lines of the text, so a row needs at least one line.
const RealTicket kTickets[] = {
    {"a processor that starts with its name",
     "Created by HTick, written by Max Levenkov\r\nFile NEWS.ZIP\r\nArea MYFILES\r\nAreadesc My files\r\n"
     "Desc Weekly news\r\nReplaces NEWS.ZIP\r\nFrom 2:5020/1\r\nTo 2:5020/2\r\nOrigin 2:5020/9\r\nSize 4\r\n"
     "Crc 1A2B3C4D\r\nPath 2:5020/9 1700000000\r\nSeenby 2:5020/1\r\nPw SECRETPW\r\n",
     "MYFILES", "NEWS.ZIP", "2:5020/9", "Weekly news"},
    {"a processor that names the recipient",
     "Area UTILS\r\nOrigin 1:2/3\r\nFrom 1:2/3\r\nTo Joe Sysop, 1:2/4\r\nFile TOOL.ZIP\r\nDesc A tool\r\n"
     "Crc 00000000\r\nPath 1:2/3\r\nSeenby 1:2/4\r\nPw SECRETPW\r\n",
     "UTILS", "TOOL.ZIP", "1:2/3", "A tool"},
    {"small letters, File before Lfile, Desc after LDesc",
     "area linux\r\norigin 2:1/1\r\nlfile Long-File-Name.tar.gz\r\nfile LONGFI~1.TGZ\r\nldesc the long one\r\n"
     "desc the short one\r\npw SECRETPW\r\n",
     "LINUX", "LONGFI~1.TGZ", "2:1/1", "the short one"},
    {"no File line: Lfile, and LDesc without Desc",
     "Area BIG\r\nLfile long.tar.gz\r\nFullname /srv/long.tar.gz\r\nLDesc only a long one\r\nOrigin 3:4/5\r\n", "BIG",
     "long.tar.gz", "3:4/5", "only a long one"},
    {"only a Fullname", "Fullname full.zip\r\nArea FULL\r\nOrigin 3:4/6\r\nDesc by full name\r\n", "FULL", "full.zip",
     "3:4/6", "by full name"},
    {"keywords twice: the first counts",
     "Area FIRST\r\nArea SECOND\r\nFile ONE.ZIP\r\nFile TWO.ZIP\r\nDesc one\r\nDesc two\r\nOrigin 1:1/1\r\n"
     "Origin 9:9/9\r\n",
     "FIRST", "ONE.ZIP", "1:1/1", "one"},
    {"no Area line", "File LOST.ZIP\r\nDesc lost\r\nOrigin 1:1/1\r\n", "", "LOST.ZIP", "", ""},
};

// Cuts at the first blank alone: "Desc Weekly news" gives "Weekly news" with its inner blank. A
// tab does not cut, and a line without a blank comes back whole.
std::string AfterFirstBlank(const std::string& line) {
    std::size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

}  // namespace

TEST(KeywordTickets, TodaysTicketsAreReadByTheirKeywords) {
    // Three runs per ticket, one set of expectations: this pins reading by keyword as what the
    // poster does when no option is given.
    for (const RealTicket& t : kTickets)
        for (const char* options : {"", "--keywords", "-k"}) {
            PosterNode node;
            node.WriteConfig({});
            WriteFile(node.tic() / "real.tic", t.text);
            RunResult run = node.Run(options);
            EXPECT_EQ(run.exitCode, 0) << t.name << "\n" << run.output;
            // Three of the rows carry a Pw line; its value must reach neither the screen nor a
            // packet.
            EXPECT_EQ(run.output.find("SECRETPW"), std::string::npos) << t.name;
            EXPECT_EQ(node.AllPackets().find("SECRETPW"), std::string::npos) << t.name;
            // A skipped ticket is no failure: the exit code above must be 0 here too, and with
            // nothing else to announce no packet may appear.
            if (*t.area == '\0') {
                EXPECT_TRUE(HasLine(run.output, "Ticket real.tic skipped: it has no Area line"))
                    << t.name << run.output;
                EXPECT_TRUE(node.Packets().empty()) << t.name;
                continue;
            }
            ASSERT_EQ(node.Packets().size(), 1u) << t.name << "\n" << run.output;
            std::string packet = node.AllPackets();
            EXPECT_TRUE(HasLine(run.output, std::string("Received in area ") + t.area)) << t.name << "\n" << run.output;
            // The two blanks after the name end it, so a longer name that begins the same does not
            // pass. None of the named files is put into the ticket directory here, which is why
            // the row with both File and Lfile expects the File name LONGFI~1.TGZ.
            EXPECT_NE(packet.find(std::string("Filename    :  ") + t.fileName + "  "), std::string::npos)
                << t.name << "\n"
                << packet;
            // The "\r" ends the value: a repeated keyword appended to the first one, or a rest
            // left hanging, would not match.
            EXPECT_NE(packet.find(std::string("Origin : ") + t.origin + "\r"), std::string::npos) << t.name;
            EXPECT_NE(packet.find(std::string("Description :  ") + t.description + "\r"), std::string::npos) << t.name;
        }
}

// With --positional a ticket is read by the position of its lines: the
// area is the first line's text after its keyword.
TEST(KeywordTickets, WithPositionalTicketsAreReadByPosition) {
    for (const RealTicket& t : kTickets) {
        PosterNode node;
        node.WriteConfig({});
        WriteFile(node.tic() / "real.tic", t.text);
        RunResult run = node.Run("--positional");
        EXPECT_EQ(run.exitCode, 0) << t.name;
        std::vector<std::string> lines = SplitCrLf(t.text);
        // By position even the ticket without an Area line has an area: its first line "File
        // LOST.ZIP" gives LOST.ZIP. The expected tag is put into capitals because the poster shows
        // it so, "area linux" as LINUX.
        EXPECT_TRUE(HasLine(run.output, "Received in area " + UpperCase(AfterFirstBlank(lines[0])))) << t.name << "\n"
                                                                                                     << run.output;
        std::string packet = node.AllPackets();
        // The description is the fifth line, whatever its keyword: in the second row that is "File
        // TOOL.ZIP", so TOOL.ZIP is expected. A ticket of fewer than five lines is announced with
        // an empty description.
        EXPECT_NE(packet.find("Description :  " + AfterFirstBlank(lines.size() > 4 ? lines[4] : "") + "\r"),
                  std::string::npos)
            << t.name;
    }
}

// An Area line without a tag names no area: the ticket is named and
// skipped, and the packet holds the other tickets' areas only, none under
// an empty heading.
TEST(KeywordTickets, AnAreaLineWithoutATagIsATicketWithoutAnArea) {
    // The bare keyword, then blanks and a tab after it in both orders; the letters' case changes
    // too, as keywords are read in either.
    for (const char* areaLine : {"Area", "AREA  \t", "area \t "}) {
        PosterNode node;
        node.WriteConfig({});
        // A good ticket makes sure there is a packet to search; without it the checks for an empty
        // heading would have nothing to look at.
        node.AddTicket("good.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "bare.tic",
                  std::string(areaLine) + "\r\nOrigin 1:1/1\r\nFile LOST.ZIP\r\nDesc lost\r\n");
        SetArrival(node.tic() / "bare.tic", 2);
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, 0) << areaLine << "\n" << run.output;
        EXPECT_TRUE(HasLine(run.output, "Ticket bare.tic skipped: its Area line names no area")) << areaLine << "\n"
                                                                                                 << run.output;
        EXPECT_FALSE(HasLine(run.output, "Received in area ")) << areaLine << "\n" << run.output;
        ASSERT_EQ(node.Packets().size(), 1u) << areaLine;
        std::string packet = node.AllPackets();
        EXPECT_NE(packet.find("received in area FILES\r"), std::string::npos) << areaLine;
        EXPECT_EQ(packet.find("received in area \r"), std::string::npos) << areaLine << ": an empty heading";
        EXPECT_EQ(packet.find("LOST.ZIP"), std::string::npos) << areaLine;
    }
}

// The moves of a run with --done: into a directory that already holds the
// names (the newer file takes its name, another hard link of the older one
// keeps its content; a ticket never replaces one), an excluded area's pair
// with its file, on this file system and, as root, onto another one.
TEST(DoneTickets, AnnouncedTicketsMoveWithTheirFilesTheNewerFileTakesItsName) {
    // Both cases must end with the same directories; a rename cannot cross file systems, so the
    // second one needs another way to move.
    struct Case {
        const char* name;
        bool otherFileSystem;
    } cases[] = {{"the same file system", false}, {"another file system", true}};
    // Collects the cases that could not run. Skipping at once would end the test inside the loop;
    // the message waits until the other case has been checked.
    std::string skipped;
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        std::string doneDir = (node.root() / "done").string();
        // Declared after node, so it is destroyed before it, while the directory it was mounted on
        // still belongs to a living node.
        std::optional<SmallFileSystem> other;
        if (c.otherFileSystem) {
            // The mount comes before anything is written into done: files put there earlier would
            // be hidden beneath it.
            other.emplace(node.root() / "done", "4m");
            if (!other->mounted()) {
                skipped += std::string(" ") + c.name + ";";
                continue;
            }
        }
        PosterSetup setup;
        node.WriteConfig(setup);
        // The tag of c.tic below, so this ticket is left out of the packet but still moves with
        // SECRET.ZIP.
        WriteFile(node.root() / "nopost.ctl", "HIDDEN\r\n");
        node.AddTicket("a.tic", "files", "NEWS.ZIP", "news", 1);
        node.AddTicket("b.tic", "files", "NEWS.ZIP", "the same file again", 2);
        node.AddTicket("c.tic", "hidden", "SECRET.ZIP", "excluded", 3);
        WriteFile(node.tic() / "empty.tic", "");
        SetArrival(node.tic() / "empty.tic", 4);
        WriteFile(node.tic() / "NEWS.ZIP", "new news");
        // Arrival 7 becomes the modification time 1700000007, which is looked for again after the
        // move.
        SetArrival(node.tic() / "NEWS.ZIP", 7);
        WriteFile(node.tic() / "SECRET.ZIP", "s");
        WriteFile(node.root() / "done/a.tic", "last week's ticket");
        WriteFile(node.root() / "done/NEWS.ZIP", "last week's news");
        std::filesystem::create_directories(node.root() / "done/archive");
        // Both names share one content at this point. A move that wrote into the old NEWS.ZIP
        // instead of replacing the name would change the archive's copy as well.
        std::filesystem::create_hard_link(node.root() / "done/NEWS.ZIP", node.root() / "done/archive/NEWS.ZIP");

        RunResult run = node.Run("--done " + ShellQuote(doneDir));
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        ASSERT_EQ(node.Packets().size(), 1u) << c.name;
        EXPECT_EQ(ReadFile(node.root() / "done/a.tic"), "last week's ticket") << c.name;
        EXPECT_EQ(ReadFile(node.root() / "done/NEWS.ZIP"), "new news") << c.name;
        EXPECT_EQ(ReadFile(node.root() / "done/archive/NEWS.ZIP"), "last week's news") << c.name;
        // The name a.tic is taken, so the moved ticket gets a number before its extension.
        EXPECT_NE(ReadFile(node.root() / "done/a.1.tic").find("Desc news"), std::string::npos) << c.name;
        EXPECT_EQ(ListDirectory(node.root() / "done"),
                  (std::vector<std::string>{"NEWS.ZIP", "SECRET.ZIP", "a.1.tic", "a.tic", "archive", "b.tic", "bad",
                                            "c.tic"}))
            << c.name;
        // The broken ticket goes into the bad directory, never among the
        // pairs done with.
        EXPECT_EQ(ListDirectory(node.root() / "done/bad"), (std::vector<std::string>{"empty.tic"})) << c.name;
        // Only the lock stays, hidden.
        EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{".quillox.lock"})) << c.name;
        // Zeroed first: if stat fails, the time stays 0 and the comparison below fails with it.
        struct stat st {};
        stat((node.root() / "done/NEWS.ZIP").c_str(), &st);
        EXPECT_EQ(st.st_mtime, 1700000007) << c.name << ": the stamp moves with the file";
        // Tickets a, b and c make three, though c was not announced; a and b share NEWS.ZIP, so
        // with SECRET.ZIP there are two files. The empty ticket is not counted.
        EXPECT_TRUE(HasLine(run.output, "Moved to " + doneDir + ": 3 ticket(s), 2 received file(s)")) << run.output;

        // Nothing is left to announce a second time.
        RunResult again = node.Run("--done " + ShellQuote(doneDir));
        EXPECT_EQ(again.exitCode, 0) << c.name;
        EXPECT_NE(again.output.find("No Tic files were found"), std::string::npos) << c.name;
        EXPECT_EQ(node.Packets().size(), 1u) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "no small file system can be mounted here (it needs root):" << skipped;
}

// One obstacle per row, one rule for all: the ticket stays, the done directory stays empty and no
// packet is written. A file that is still missing ends with exit code 0, since waiting is no
// error; the two missing directories end with 3.
TEST(DoneTickets, WhatARunCannotFinishStaysForTheNextRun) {
    struct Case {
        const char* name;
        bool fileMissing;  // the received file has not arrived
        bool runFails;     // no inbound directory: the run ends with error 3
        bool doneMissing;  // no such --done directory
        int exitCode;
    } cases[] = {
        {"a ticket whose file has not arrived", true, false, false, 0},
        {"a run that fails", false, true, false, 3},
        {"a done directory that does not exist", false, false, true, 3},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        PosterSetup setup;
        if (c.runFails) setup.inboundDir = "C:\\FD\\NOWHERE\\";
        node.WriteConfig(setup);
        node.AddTicket("a.tic", "files", "NEWS.ZIP", "news", 1);
        // Present in the other two rows, so that their runs stop at the obstacle under test and
        // not at a missing file.
        if (!c.fileMissing) WriteFile(node.tic() / "NEWS.ZIP", "n");
        std::string doneDir = c.doneMissing ? "C:\\NO\\SUCH\\" : "C:\\DONE";
        RunResult run = node.Run("--done " + ShellQuote(doneDir));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_TRUE(std::filesystem::exists(node.tic() / "a.tic")) << c.name;
        EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << c.name;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        if (c.fileMissing) {
            EXPECT_TRUE(HasLine(run.output, "Ticket a.tic waits: its file NEWS.ZIP is not there yet")) << run.output;
            // The file arrives: the next run announces and moves both.
            WriteFile(node.tic() / "NEWS.ZIP", "n");
            // Not passed through ShellQuote: the literal holds two backslashes, and the shell
            // makes one of them, C:\DONE.
            EXPECT_EQ(node.Run("--done C:\\\\DONE").exitCode, 0);
            EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{"NEWS.ZIP", "a.tic"}));
            EXPECT_EQ(node.Packets().size(), 1u);
        }
        if (c.doneMissing) {
            // The missing directory must be noticed before the title is shown, not after a packet
            // has been written.
            EXPECT_EQ(run.output.find("Q U I L L O X"), std::string::npos) << "something was done first";
            EXPECT_NE(run.output.find("Runtime error 3"), std::string::npos) << run.output;
        }
    }
}

// Only the names the run's own search returned move: a ticket that arrives
// while the poster runs waits for the next run.
TEST(DoneTickets, ATicketThatArrivesDuringTheRunIsLeftForTheNext) {
    PosterNode node;
    std::filesystem::create_directories(node.root() / "done");
    node.WriteConfig({});
    node.AddTicket("a.tic", "files", "NEWS.ZIP", "news", 1);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    // The command is put together by hand because it needs two more variables. They are set by
    // env, so the preloaded library is loaded into the poster itself; DOSDRIVE_C makes the node's
    // root drive C:.
    RunResult run = RunIn(node.root(), "env LC_ALL=C DOSDRIVE_C=" + ShellQuote(node.root().string()) +
                                           " LATE_TICKET_DIR=" + ShellQuote(node.tic().string()) + " LD_PRELOAD=" +
                                           ShellQuote(LATE_TICKET_SHIM) + " " + QUILLOX_BIN + " --done C:\\\\DONE");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Both late files must be listed: that shows they did arrive, without which the checks below
    // would prove nothing.
    EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{".quillox.lock", "LATE.ZIP", "late.tic"}))
        << run.output;
    EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{"NEWS.ZIP", "a.tic"}));
    EXPECT_EQ(node.AllPackets().find("LATE"), std::string::npos);
}

// Two mail sessions that end together: each ticket is announced once.
TEST(DoneTickets, RunsStartedTogetherAnnounceEveryTicketOnce) {
    PosterNode node;
    std::filesystem::create_directories(node.root() / "done");
    node.WriteConfig({});
    constexpr int ticketCount = 60;
    for (int i = 0; i < ticketCount; ++i) {
        node.AddTicket("t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP", "d", i);
        WriteFile(node.tic() / ("F" + std::to_string(i) + ".ZIP"), "f");
    }
    const std::string poster = std::string(QUILLOX_BIN) + " --done C:\\\\DONE >/dev/null";
    // Three posters run side by side. A bare wait returns 0 however they ended, so their work is
    // judged by the packets and directories below.
    RunResult run = node.RunScript(poster + " & " + poster + " & " + poster + " & wait");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string all = node.AllPackets();
    // Counted over all packets together, whichever run wrote them. Two would mean a ticket read by
    // two runs, none a ticket lost between them.
    for (int i = 0; i < ticketCount; ++i)
        EXPECT_EQ(Count(all, "Filename    :  F" + std::to_string(i) + ".ZIP "), 1u) << i;
    EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{".quillox.lock"}));
    // Sixty tickets and their sixty files make 120 entries, so no name was given a number or left
    // behind.
    EXPECT_EQ(ListDirectory(node.root() / "done").size(), 2u * ticketCount);
}
