// The built poster on real directories, with the clock fixed from outside.
#include "tests/e2e/poster_node.h"

#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// Low byte first, as the packet stores its numbers: Word(2023) gives E7 07. The braces build the
// string from two chars, so a zero byte stays in it, as in Word(45), which is 2D 00.
std::string Word(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Built by count, because a string made from the literal "\0" would end at the NUL and be empty.
std::string Nul() { return std::string(1, '\0'); }

// The packet header for the clock at 1991-01-05 14:37:09. The length 24 is passed explicitly
// because the literal holds zero bytes. The time starts at offset 4 as six words: 1991, month 0
// for January, 5, 14, 37, 9. With the 34 zero bytes the header is 58 bytes long, the offset at
// which the tests expect the first message.
const std::string kHeader1991 =
    std::string("\x2D\x00\x43\x00\xC7\x07\x00\x00\x05\x00\x0E\x00\x25\x00\x09\x00\x00\x00\x02\x00\x7B\x00\xEA\x00",
                24) +
    std::string(34, '\0');

// Seven words, 14 bytes in all, then four texts that each end with a NUL: date, addressee, sender
// and subject. The names are fixed here, so the helper suits runs whose configuration keeps
// PosterNode's board and sender.
std::string MessageHeader(const std::string& date) {
    return Word(2) + Word(45) + Word(67) + Word(123) + Word(234) + Word(0) + Word(0) + date + Nul() + "All" + Nul() +
           "Joe Sysop" + Nul() + "New Files Received on Test BBS" + Nul();
}

// The end of each message's text, closed by its NUL. Counting its first line in a packet therefore
// counts the messages.
const std::string kTrailer = "--- Quillox V1.3\r\n * Origin: Test BBS Origin (1:123/45)\r\n" + Nul();

// The date fields of the messages in a packet, in order.
std::vector<std::string> MessageDates(const std::string& packet) {
    // Searches for the month and year, then steps back 7 characters over "Sat 05 " and takes 19,
    // the length of "Sat 05 Jan 91 14:38". It works for packets dated January 1991; other months
    // yield an empty list.
    std::vector<std::string> dates;
    for (std::size_t at = packet.find("Jan 91 "); at != std::string::npos; at = packet.find("Jan 91 ", at + 1))
        dates.push_back(packet.substr(at - 7, 19));
    return dates;
}

// In whole seconds since the epoch, so results compare directly with numbers such as 1700000007.
time_t ModificationTime(const std::filesystem::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

}  // namespace

// Fixes the full screen output and each byte of the packet for one ticket, so a change to wording,
// spacing or field order shows up here first.
TEST(PosterRun, WorkedExampleScreenAndPacketBytes) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("t1.tic", "files", "NEWS.ZIP", "Weekly news", 1);
    // The file is lower case on disk while the ticket says NEWS.ZIP, so its size is found only if
    // the lookup ignores letter case.
    WriteFile(node.tic() / "news.zip", std::string(12345, 'z'));

    RunResult run = node.Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Written with the disk's spelling. The expected screen swaps in the ticket's: the label takes
    // 15 characters and the name 8, so the rest resumes at 23.
    const std::string fileLine = "Filename    :  news.zip  (12345 Bytes)       Origin : 1:123/45";
    // The C locale's ASCII draws the banner's double lines as + = |.
    std::vector<std::string> screen = {
        "",
        "",
        "+" + std::string(48, '=') + "+",
        "|            Q U I L L O X   V 1 . 3             |",
        "+" + std::string(48, '=') + "+",
        "|   Post information from your Tick file area    |",
        "+" + std::string(48, '=') + "+",
        "|   Announces new files to your message tosser   |",
        "+" + std::string(48, '=') + "+",
        "",
        "Reading configuration file",
        "Reading t1.tic from disk",
        "",
        "Creating Message Packet",
        "",
        "File info",
        "Received in area FILES",
        "",
        fileLine.substr(0, 15) + "NEWS.ZIP" + fileLine.substr(23),
        "Description :  Weekly news",
        "",
        "",
        "",
        "",
        "Quillox Version 1.3 has now completed",
        "",
    };
    EXPECT_EQ(SplitCrLf(run.output), screen);
    // Checks the raw bytes as well as the split lines: the closing line and the blank line after
    // it both end in CR LF.
    EXPECT_TRUE(run.output.ends_with("completed\r\n\r\n"));

    ASSERT_EQ(node.Packets(), std::vector<std::string>{"51070E05.pkt"});
    // The clock says 14:37 but the first area's message is dated 14:38, one minute on. The AREA
    // line opens the text because this is echomail, and a zero word after the last message ends
    // the packet.
    std::string expected = kHeader1991 + MessageHeader("Sat 05 Jan 91 14:38") +
                           "AREA: ANNOUNCE\r\n\r\nThe Following File(s) have been received in area FILES\r\n\r\n"
                           "Filename    :  NEWS.ZIP  (12345 Bytes)       Origin : 1:123/45\r\n"
                           "Description :  Weekly news\r\n\r\n" +
                           kTrailer + Word(0);
    EXPECT_EQ(ReadFile(node.inbound() / "51070E05.pkt"), expected);
    // Nothing else appears in the inbound directory, and the ticket stays.
    EXPECT_EQ(ListDirectory(node.inbound()), std::vector<std::string>{"51070E05.pkt"});
    EXPECT_TRUE(std::filesystem::exists(node.tic() / "t1.tic"));
}

// Covers what the worked example leaves out: netmail, both comments, Linux paths in the
// configuration, a file that is not there, and a date at the end of a day.
TEST(PosterRun, DecemberNetmailWithCommentsAndLinuxPaths) {
    PosterNode node;
    PosterSetup setup;
    setup.inboundDir = node.inbound().string() + "/";
    setup.ticDir = node.root().string() + "/FD/TIC/";  // found whatever its letter case
    setup.echoArea = "netmail";
    setup.comment1 = "First comment";
    setup.comment2 = "Second comment";
    node.WriteConfig(setup);
    // No GONE.ZIP is written, so no size can be shown. The expected line has 22 blanks instead,
    // the width of "  (12345 Bytes)" plus its 7 following blanks, which keeps the origin in its
    // column for a five-digit size.
    node.AddTicket("a.tic", "files", "GONE.ZIP", "Not here", 1);

    RunResult run = node.Run("", "2023-12-28 23:59:30");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(node.Packets(), std::vector<std::string>{"CC07070B.pkt"});
    std::string packet = ReadFile(node.inbound() / "CC07070B.pkt");
    // Skips the two node words and reads six words of time. Months count from 0, so December is
    // 11. The header keeps the run's own time, 23:59:30.
    EXPECT_EQ(packet.substr(4, 12), Word(2023) + Word(11) + Word(28) + Word(23) + Word(59) + Word(30));
    // The area's minute carries into the next day.
    std::string body =
        "\r\nThe Following File(s) have been received in area FILES\r\n\r\n"
        "Filename    :  GONE.ZIP" +
        std::string(22, ' ') +
        "Origin : 1:123/45\r\n"
        "Description :  Not here\r\n\r\n"
        "First comment\r\nSecond comment\r\n\r\n" +
        kTrailer;
    // Everything after the 58-byte header. The text begins with an empty line and no AREA line,
    // since the area is netmail, and the date is 23:59 plus one minute, which is 00:00 on the
    // 29th.
    EXPECT_EQ(packet.substr(58), MessageHeader("Fri 29 Dec 23 00:00") + body + Word(0));
}

// An empty ticket directory is a normal run; a missing one says so in the
// exit code too, "path not found", for a mailer's or cron's log.
TEST(PosterRun, NoTicketsMeansNoPacket) {
    // The screen text is the same for an empty and a missing directory, so the exit code is what
    // tells them apart. The third case repeats the first in lower case.
    struct Case {
        const char* ticDir;
        int exitCode;
    } cases[] = {{"C:\\FD\\TIC\\", 0}, {"C:\\FD\\NOWHERE\\", 3}, {"c:\\fd\\tic\\", 0}};
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.ticDir = c.ticDir;
        node.WriteConfig(setup);
        // Gives the directory an entry that is not a .tic file, so the run must choose by
        // extension and not merely find the directory empty.
        WriteFile(node.tic() / "readme.txt", "not a ticket");
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, c.exitCode) << c.ticDir;
        std::vector<std::string> lines = SplitCrLf(run.output);
        // Guards the iterator arithmetic below: with fewer than 10 lines, end() - 10 would point
        // before the start.
        ASSERT_GE(lines.size(), 10u) << run.output;
        std::vector<std::string> tail(lines.end() - 10, lines.end());
        std::vector<std::string> expected = {"Reading configuration file",
                                             "",
                                             "",
                                             std::string("No Tic files were found in directory :  ") + c.ticDir,
                                             "",
                                             "",
                                             "",
                                             "",
                                             "Quillox Version 1.3 has now completed",
                                             ""};
        EXPECT_EQ(tail, expected) << run.output;
        EXPECT_TRUE(node.Packets().empty());
    }
}

// The messages as always; the exit code 2, "file not found", tells a mailer
// that nothing could be done.
TEST(PosterRun, MissingConfigurationEndsTheRunWithFileNotFound) {
    // The single quotes in the last case keep the shell from eating the backslashes.
    struct Case {
        const char* args;
        const char* shownName;
    } cases[] = {{"", "quillox.cfg"}, {"x.cfg", "x.cfg"}, {"'c:\\net\\other.cfg'", "c:\\net\\other.cfg"}};
    for (const Case& c : cases) {
        // No WriteConfig call here, so none of the three names can be found.
        PosterNode node;
        RunResult run = node.Run(c.args);
        EXPECT_EQ(run.exitCode, 2);
        std::vector<std::string> lines = SplitCrLf(run.output);
        ASSERT_GE(lines.size(), 4u) << run.output;
        std::vector<std::string> tail(lines.end() - 4, lines.end());
        // The message repeats the name as it was given, path and letter case included, or the
        // default name if there was no argument.
        EXPECT_EQ(tail, (std::vector<std::string>{
                            "Reading configuration file", "",
                            std::string("The configuration file ") + c.shownName + " was not found", ""}));
        // The closing line belongs to runs that got past the configuration; this one must stop
        // before it.
        EXPECT_EQ(run.output.find("completed"), std::string::npos);
    }
}

TEST(PosterRun, ConfigurationNamedOnTheCommandLine) {
    PosterNode node;
    node.WriteConfig({}, "net/Other.CFG");
    node.AddTicket("t.tic", "files", "X.ZIP", "x", 1);
    RunResult run = node.Run("'c:\\NET\\other.cfg' ignored.cfg");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(node.Packets().size(), 1u);
}

TEST(PosterRun, PacketNamesStayUnique) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("t.tic", "files", "X.ZIP", "x", 1);
    // The clock is fixed, so all three runs start at the same moment and would choose the same
    // name; each must step past the packets already there.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(node.Run().exitCode, 0);
    EXPECT_EQ(node.Packets(), (std::vector<std::string>{"51070E05.pkt", "51070E06.pkt", "51070E07.pkt"}));
    // Two empty files now hold the next two names, although the poster did not write them.
    WriteFile(node.inbound() / "51070E08.pkt", "");
    WriteFile(node.inbound() / "51070E09.pkt", "");
    ASSERT_EQ(node.Run().exitCode, 0);
    // The last digits count in hexadecimal, so 0A comes after 09, not 10.
    EXPECT_TRUE(std::filesystem::exists(node.inbound() / "51070E0A.pkt"));
    // The occupied name must be passed over without its file being overwritten.
    EXPECT_EQ(ReadFile(node.inbound() / "51070E09.pkt"), "");
}

// Three areas from four tickets: "files" and "Files" are one area, and "utils" is excluded by
// nopost.ctl.
TEST(PosterRun, AreasInOrderOfFirstAppearanceAndExcludedAreasKeepTheirMinute) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("1.tic", "files", "A.ZIP", "first", 1);
    node.AddTicket("2.tic", "utils", "B.ZIP", "second", 2);
    node.AddTicket("3.tic", "Files", "C.ZIP", "third", 3);
    node.AddTicket("4.tic", "games", "D.ZIP", "fourth", 4);
    WriteFile(node.root() / "nopost.ctl", "utils\r\n");
    RunResult run = node.Run();
    ASSERT_EQ(run.exitCode, 0);
    std::string packet = ReadFile(node.inbound() / node.Packets().at(0));
    // Minutes go by area, excluded ones included: FILES gets 14:38, UTILS uses up 14:39 without a
    // message, GAMES gets 14:40.
    EXPECT_EQ(MessageDates(packet), (std::vector<std::string>{"Sat 05 Jan 91 14:38", "Sat 05 Jan 91 14:40"}));
    std::size_t files = packet.find("area FILES"), games = packet.find("area GAMES");
    ASSERT_NE(files, std::string::npos);
    ASSERT_LT(files, games);
    // C.ZIP came in after B.ZIP but joins the message its area already has, so it stands before
    // the GAMES message.
    EXPECT_LT(packet.find("A.ZIP"), packet.find("C.ZIP"));
    EXPECT_LT(packet.find("C.ZIP"), games);
    // An excluded area must leave no trace, neither in the packet nor on the screen.
    EXPECT_EQ(packet.find("UTILS"), std::string::npos);
    EXPECT_EQ(run.output.find("UTILS"), std::string::npos);
    EXPECT_EQ(Count(packet, "--- Quillox V1.3"), 2u);
    EXPECT_EQ(Count(run.output, "File info"), 2u);
}

// Unlike a run without tickets, this one does create a packet: the 58-byte header and the zero
// word, 60 bytes with no message between them.
TEST(PosterRun, EveryAreaExcludedLeavesHeaderAndTerminator) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("1.tic", "files", "A.ZIP", "first", 1);
    WriteFile(node.root() / "nopost.ctl", "FILES\r\n");
    RunResult run = node.Run();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(node.inbound() / "51070E05.pkt"), kHeader1991 + Word(0));
    EXPECT_NE(run.output.find("Creating Message Packet"), std::string::npos);
    EXPECT_EQ(run.output.find("File info"), std::string::npos);
}

TEST(PosterRun, ResetDateStampsFoundFilesOnly) {
    // The word counts in either letter case, but a leading blank makes it a different setting and
    // leaves the date alone.
    for (const char* setting : {"RESETDATE", "resetdate", "", " RESETDATE"}) {
        PosterNode node;
        PosterSetup setup;
        setup.resetDate = setting;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "NEWS.ZIP", "x", 1);
        WriteFile(node.tic() / "news.zip", "data");
        // Moves the file's time away from the fixed clock, so a stamp that was set can be told
        // from one that was left.
        SetArrival(node.tic() / "news.zip", 5);
        time_t before = ModificationTime(node.tic() / "news.zip");
        ASSERT_EQ(node.Run().exitCode, 0);
        // Restates the rule so that one check serves all four settings. 663086228 is 1991-01-05
        // 14:37:08 in UTC.
        bool on = std::string(setting) == "RESETDATE" || std::string(setting) == "resetdate";
        // 14:37:09 is stamped as 14:37:08, the two-second step of a DOS stamp.
        EXPECT_EQ(ModificationTime(node.tic() / "news.zip"), on ? time_t(663086228) : before) << setting;
        EXPECT_EQ(ReadFile(node.tic() / "news.zip"), "data");
    }
}

// Each name is posted as a ticket's file with date stamping on. A name that wrongly reached a file
// would betray itself twice, by a size in the packet and by a changed modification time.
TEST(PosterRun, FileNamesThatLeaveTheTicketDirectoryAreNeverTouched) {
    // Parent steps in both slash styles, a subdirectory, a drive prefix, a wildcard, the parent
    // itself, a name with a NUL inside, and a directory in another letter case. The NUL name needs
    // its length, 9, or it would be cut to "news".
    const std::string names[] = {"../secret.zip",
                                 "..\\secret.zip",
                                 "sub/inner.zip",
                                 "C:secret.zip",
                                 "*.zip",
                                 "..",
                                 std::string("news\0.zip", 9),
                                 "SUB"};
    for (const std::string& name : names) {
        PosterNode node;
        PosterSetup setup;
        setup.resetDate = "RESETDATE";
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", name, "x", 1);
        // These are the files the names could lead to: ../secret.zip reaches fd/secret.zip,
        // C:secret.zip could reach the one in the root, and *.zip would match news.zip.
        WriteFile(node.root() / "fd/secret.zip", "secret");
        WriteFile(node.root() / "secret.zip", "secret");
        WriteFile(node.tic() / "sub/inner.zip", "inner");
        WriteFile(node.tic() / "news.zip", "news");
        // An arrival of 7 becomes the modification time 1700000007, the value checked after the
        // run.
        for (const char* f : {"fd/secret.zip", "secret.zip", "fd/tic/sub/inner.zip", "fd/tic/news.zip"})
            SetArrival(node.root() / f, 7);
        RunResult run = node.Run();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string packet = ReadFile(node.inbound() / "51070E05.pkt");
        // The size is printed for a file that was found, so its absence shows that the name was
        // matched to nothing.
        EXPECT_EQ(packet.find("Bytes)"), std::string::npos) << testing::PrintToString(name);
        for (const char* f : {"fd/secret.zip", "secret.zip", "fd/tic/sub/inner.zip", "fd/tic/news.zip"})
            EXPECT_EQ(ModificationTime(node.root() / f), 1700000007) << f << " for " << testing::PrintToString(name);
    }
}

TEST(PosterRun, NulBytesBecomeBlanksAndUnixTicketsRead) {
    PosterNode node;
    PosterSetup setup;
    // The explicit length 8 carries the NUL into the configuration; without it the name would be
    // "Test".
    setup.boardName = std::string("Test\0BBS", 8);
    setup.fromName = "Joe Sysop";
    node.WriteConfig(setup);
    // Lines end in LF alone, and the length 63 takes in the NUL in the description.
    WriteFile(node.tic() / "unix.tic",
              std::string("Area files\nOrigin 1:1/1\nFrom 1:1/1\nFile A.ZIP\nDesc has a \0 NUL\n", 63));
    RunResult run = node.Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string packet = ReadFile(node.inbound() / "51070E05.pkt");
    EXPECT_NE(packet.find(std::string("New Files Received on Test BBS") + Nul()), std::string::npos);
    // Three blanks: the one before the NUL, the one that replaces it and the one after.
    EXPECT_NE(packet.find("Description :  has a   NUL\r\n\r\n"), std::string::npos);
    EXPECT_NE(packet.find("Origin : 1:1/1\r\n"), std::string::npos);
    // After the binary fields, exactly the NULs of the format: date, to,
    // from, subject, end of text, and the two of the terminator.
    EXPECT_EQ(Count(packet.substr(58 + 14), Nul()), 7u);
}

// Tags are whole: two areas that share their first 12 characters are two
// messages, each under its own tag; letter case still makes no area.
TEST(PosterRun, LongAreaTagsAreKeptWhole) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("1.tic", "FIDOSOFT.HUSKY", "A.ZIP", "a", 1);
    node.AddTicket("2.tic", "fidosoft.husky", "B.ZIP", "b", 2);
    node.AddTicket("3.tic", "FIDOSOFT.HUSKY.SRC", "C.ZIP", "c", 3);
    RunResult run = node.Run();
    ASSERT_EQ(run.exitCode, 0);
    std::string packet = ReadFile(node.inbound() / "51070E05.pkt");
    // The CR LF in the pattern keeps the shorter tag from also matching at the start of
    // FIDOSOFT.HUSKY.SRC.
    EXPECT_EQ(Count(packet, "received in area FIDOSOFT.HUSKY\r\n"), 1u);
    EXPECT_EQ(Count(packet, "received in area FIDOSOFT.HUSKY.SRC\r\n"), 1u);
    EXPECT_EQ(Count(packet, "--- Quillox V1.3"), 2u);
    // Three files in two messages, since the second ticket joins the first one's area despite its
    // lower case.
    EXPECT_EQ(Count(packet, "Filename"), 3u);
    EXPECT_NE(run.output.find("Received in area FIDOSOFT.HUSKY.SRC\r\n"), std::string::npos);
}

// A ticket with no content is named on the screen and skipped, and the tickets around it are still
// posted.
TEST(PosterRun, EmptyTicketsFileNothing) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("1.tic", "files", "A.ZIP", "first", 1);
    WriteFile(node.tic() / "2.tic", "");
    SetArrival(node.tic() / "2.tic", 2);
    // A ticket holding just CtrlZText must count as empty, the same as one of zero bytes.
    WriteFile(node.tic() / "3.tic", CtrlZText);
    SetArrival(node.tic() / "3.tic", 3);
    RunResult run = node.Run();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Reading 2.tic from disk\r\nTicket 2.tic skipped: it is empty\r\n"), std::string::npos);
    EXPECT_NE(run.output.find("Ticket 3.tic skipped: it is empty"), std::string::npos);
    EXPECT_EQ(Count(ReadFile(node.inbound() / "51070E05.pkt"), "Filename"), 1u);

    // With nothing but an empty ticket there is nothing to post, so the run ends normally and
    // writes no packet.
    PosterNode lone;
    lone.WriteConfig({});
    WriteFile(lone.tic() / "only.tic", "");
    EXPECT_EQ(lone.Run().exitCode, 0);
    EXPECT_TRUE(lone.Packets().empty());
}

TEST(PosterRun, TicketsBeyondTheTablesAreNamedAndSkipped) {
    PosterNode areas;
    areas.WriteConfig({});
    // The bound is inclusive: 251 tickets with 251 different areas. A0 to A249 fill the table and
    // a250.tic is the one too many.
    for (int i = 0; i <= 250; ++i)
        areas.AddTicket("a" + std::to_string(i) + ".tic", "A" + std::to_string(i), "F.ZIP", "d", i);
    areas.AddTicket("again.tic", "A0", "G.ZIP", "d", 300);  // a known area still has room
    RunResult run = areas.Run();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(
        run.output.find("Reading a250.tic from disk\r\nTicket a250.tic skipped: the table of 250 areas is full\r\n"),
        std::string::npos)
        << run.output.substr(0, 3000);
    std::string packet = ReadFile(areas.inbound() / "51070E05.pkt");
    EXPECT_EQ(Count(packet, "--- Quillox V1.3"), 250u);
    // 250 first files plus G.ZIP, which went into the known area A0 after the table was full.
    EXPECT_EQ(Count(packet, "Filename"), 251u);

    PosterNode files;
    files.WriteConfig({});
    // 1001 tickets for a single area, so the table of files fills while the table of areas holds
    // one entry.
    for (int i = 0; i <= 1000; ++i) files.AddTicket("f" + std::to_string(i) + ".tic", "FILES", "F.ZIP", "d", i);
    run = files.Run();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Ticket f1000.tic skipped: the table of 1000 files is full"), std::string::npos);
    EXPECT_EQ(Count(ReadFile(files.inbound() / "51070E05.pkt"), "Filename"), 1000u);
}

TEST(PosterRun, FailuresReportTheDosErrorAndLeaveNoPacket) {
    struct Case {
        const char* name;
        std::string inbound;
        std::string shell;  // a prefix for the command
        int exitCode;
    } cases[] = {
        {"missing inbound", "C:\\FD\\NOWHERE\\", "", 3},
        {"inbound is a file", "C:\\FD\\TIC\\1.TIC\\", "", 3},
        {"disk full", "C:\\FD\\IN\\", "ulimit -f 0; trap '' XFSZ;", 101},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.inboundDir = c.inbound;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", std::string(20000, 'd'), 1);
        RunResult run = node.RunAfter(c.shell);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("Runtime error " + std::to_string(c.exitCode) + " at "), std::string::npos) << c.name;
        // Also rules out a half-written packet left behind after the failed write.
        EXPECT_TRUE(ListDirectory(node.inbound()).empty()) << c.name;
    }
}

// A full disk is said once, as what it is: "Runtime error 101 at PLACE:
// the disk is full" on standard output (none with --quiet) and the same
// once on standard error; no other line repeats it. The inbound's disk is
// a small file system of its own (root only); standard output's device is
// /dev/full.
TEST(PosterRun, AFullDiskIsReportedOnceOnEachOutput) {
    struct Case {
        const char* name;
        bool fullInbound;  // else standard output is /dev/full
        std::string options;
        bool onStandardOutput;  // the report reaches standard output
    } cases[] = {
        {"the inbound's disk", true, "", true},
        {"the inbound's disk, quiet", true, "-q", false},
        {"the inbound's disk, with a log", true, "--log poster.log", true},
        {"standard output's device", false, "", false},
    };
    const std::string report = ": the disk is full";
    // Collects the cases that could not run, so the remaining ones are still tested and the skip
    // is reported once at the end.
    std::string skipped;
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
        // Declared after the node, so it is destroyed before the node whose inbound directory it
        // covers.
        std::optional<SmallFileSystem> disk;
        std::string shell;
        if (c.fullInbound) {
            disk.emplace(node.inbound(), "64k");
            if (!disk->mounted()) {
                skipped += std::string(" ") + c.name + ";";
                continue;
            }
            // Writes far more than the 64k available; head's own complaint about the full disk is
            // discarded.
            RunIn(node.root(), "head -c 1000000 /dev/zero >fd/in/filler 2>/dev/null");
        } else {
            // Redirects the shell itself, so the poster started after it inherits /dev/full as
            // standard output.
            shell = "exec >/dev/full;";
        }
        RunResult run = node.RunScript(shell + " exec " + QUILLOX_BIN + " " + c.options + " 2>err.txt");
        EXPECT_EQ(run.exitCode, 101) << c.name << "\n" << run.output;
        // Asks for packets and not for an empty directory, because the filler file is still there.
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        std::vector<std::string> out = SplitCrLf(run.output);
        // Gathers lines with either phrase, so a second report in other words would be counted
        // too.
        std::vector<std::string> shown;
        for (const std::string& line : out)
            if (line.find("Runtime error") != std::string::npos || line.find("disk is full") != std::string::npos)
                shown.push_back(line);
        // On a full inbound the error must be reported from ClosePacket. For standard output the
        // place is left open.
        std::string place = c.fullInbound ? "Runtime error 101 at ClosePacket (" : "Runtime error 101 at ";
        if (c.onStandardOutput) {
            ASSERT_EQ(shown.size(), 1u) << c.name << "\n" << run.output;
            EXPECT_TRUE(shown[0].starts_with(place) && shown[0].ends_with(report)) << c.name << ": " << shown[0];
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{}) << c.name;
        }
        std::string err = ReadFile(node.root() / "err.txt");
        EXPECT_EQ(Count(err, "\n"), 1u) << c.name << "\n" << err;
        EXPECT_TRUE(err.starts_with("quillox: " + place) && err.ends_with(report + "\n")) << c.name << ": " << err;
        if (c.onStandardOutput) {
            EXPECT_EQ(err, "quillox: " + shown[0] + "\n") << c.name;
        }
        if (c.options.starts_with("--log")) {
            std::string log = ReadFile(node.root() / "poster.log");
            EXPECT_EQ(Count(log, report), 1u) << log;
            // The first 9 characters of the error line are "quillox: ". What follows must stand in
            // the log right after "] ", line end included.
            EXPECT_NE(log.find("] " + err.substr(9)), std::string::npos) << log;
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "no small file system can be mounted here (it needs root):" << skipped;
}

// No configuration is written, so both runs end with it missing; the banner comes before that,
// which is enough here.
TEST(PosterRun, BannerInTheTerminalsEncoding) {
    PosterNode node;
    RunResult utf8 = node.Run("", "1991-01-05 14:37:09", "C.UTF-8");
    EXPECT_NE(utf8.output.find("╔════"), std::string::npos);
    EXPECT_NE(utf8.output.find("║   Post information from your Tick file area    ║"), std::string::npos);
    RunResult plain = node.Run("", "1991-01-05 14:37:09", "C");
    EXPECT_NE(plain.output.find("+" + std::string(48, '=') + "+\r\n"), std::string::npos);
    // None of the bytes that draw double lines in DOS code page 437 may reach a terminal in the C
    // locale.
    EXPECT_EQ(plain.output.find_first_of("\xBA\xC9\xCD"), std::string::npos);
}
