// The poster as a sysop runs it under a mailer or cron: a log in the form of
// the FTN tools' logs (--log), nothing on standard output (--quiet), errors
// on standard error, and a dry run (--dry-run) that shows the messages and
// leaves every file of the node as it was.
#include "tests/e2e/poster_node.h"
#include "tests/e2e/serial_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// Cuts at '\n' and drops it, so a final newline gives no empty last entry and back() is the last
// line written: "a\n\nb\n" gives "a", "" and "b". A '\r' stays on its line, and an empty text
// gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text. The next start is then one
        // past the end, which stops the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The process number of a line in the log's form: a mark, a blank, the
// stamp, a blank, the process number in brackets, a blank and a text;
// empty for any other line.
std::string ProcessOf(const std::string& line, const std::string& stamp) {
    // The length test comes first: it makes line[0] and line[1] valid, and keeps the compare at
    // position 2 below from throwing on a short line.
    if (line.size() < 4 || std::string("-+?!").find(line[0]) == std::string::npos || line[1] != ' ') return {};
    if (line.compare(2, stamp.size(), stamp) != 0) return {};
    // The stamp has matched, so this position lies at most at the end of the line and the compare
    // below cannot throw. In "- 05 Jan 91 14:37:09 [4242] text" the stamp is 18 long, so open is
    // 20, the digits start at 22, close is 26, and the number is the 26 - 20 - 2 = 4 characters
    // "4242".
    std::size_t open = 2 + stamp.size();
    std::size_t close = line.find("] ", open);
    // The last condition asks for at least one character after the bracket and its blank, so a
    // line with a number but no text counts as malformed.
    if (line.compare(open, 2, " [") != 0 || close == std::string::npos || close + 2 >= line.size()) return {};
    std::string number = line.substr(open + 2, close - open - 2);
    // The test for empty is needed beside the search: on an empty string find_first_not_of finds
    // nothing, and "[]" would pass as a number.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
    return number;
}

// Whether a line of the log is there: its mark and its text after the
// stamp and the process number.
bool Logged(const std::vector<std::string>& log, char mark, const std::string& text) {
    // Compares the whole text after the first "] ", so a longer line that merely starts with the
    // text is no match, and a "] " inside the text itself does no harm. The stamp and the number
    // are not checked here; that is the work of ProcessOf. An order among lines is not checked
    // either, as any line of the log may match.
    for (const std::string& line : log) {
        std::size_t bracket = line.find("] ");
        if (!line.empty() && line[0] == mark && bracket != std::string::npos && line.substr(bracket + 2) == text)
            return true;
    }
    return false;
}

// A node with an announced area, an empty ticket and a ticket whose file
// has not arrived.
void FillNode(PosterNode& node) {
    // Gives one ticket for each fate under --done: A.TIC is announced, E.TIC is put aside as bad,
    // W.TIC waits because LATE.ZIP is not written here. Tests that need another configuration
    // write it again after this call.
    node.WriteConfig(PosterSetup{});
    node.AddTicket("A.TIC", "files", "NEWS.ZIP", "Weekly news", 1);
    // The size is quoted by the log lines that the tests expect, "NEWS.ZIP (1234 bytes)"; change
    // both together.
    WriteFile(node.tic() / "NEWS.ZIP", std::string(1234, 'n'));
    WriteFile(node.tic() / "E.TIC", "");
    // The arrival decides what an empty ticket is. E.TIC, with an arrival set, is expected to be
    // skipped as empty and moved to done/bad, while an empty Y.TIC just written, in a later test,
    // is expected to wait.
    SetArrival(node.tic() / "E.TIC", 2);
    node.AddTicket("W.TIC", "files", "LATE.ZIP", "Not here yet", 3);
}

// Every entry under a directory with its size, modification time and
// bytes, to tell whether anything changed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    // Keyed by the path below root, so a file added, removed or renamed shows as well as one
    // changed. Directories are entries too: a file made and removed again in a subdirectory still
    // changes that directory's modification time. The root itself has no entry, which lets a test
    // make and remove a file of its own directly in it. Owners are not recorded.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        // lstat records a symbolic link as the link itself; its target, when under root, has an
        // entry of its own.
        lstat(entry.path().c_str(), &st);
        std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        // Reading is limited to regular files because opening a FIFO that nobody writes to would
        // block the test for good. This check follows links, so a link to a regular file carries
        // the bytes of its target as well.
        if (entry.is_regular_file()) state += " " + ReadFile(entry.path());
        entries[std::filesystem::relative(entry.path(), root).string()] = state;
    }
    return entries;
}

}  // namespace

TEST(PosterLog, EachEventIsOneLineInTheFormOfTheFtnToolsLogs) {
    PosterNode node;
    FillNode(node);
    std::filesystem::create_directories(node.root() / "done");
    RunResult run = node.Run("--log poster.log --done done");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> log = LinesOf(ReadFile(node.root() / "poster.log"));
    // Collects the numbers of the whole log. Exactly one must remain, so a line from a second
    // process fails the test, and so does a log without lines.
    std::set<std::string> processes;
    for (const std::string& line : log) {
        std::string process = ProcessOf(line, "05 Jan 91 14:37:09");
        ASSERT_FALSE(process.empty()) << line;
        processes.insert(process);
    }
    EXPECT_EQ(processes.size(), 1u) << "one process number for the run";
    struct Event {
        char mark;
        const char* text;
    } events[] = {
        {'-', "Quillox " QUILLOX_VERSION " started, configuration quillox.cfg"},
        {'-', "Ticket A.TIC: NEWS.ZIP (1234 bytes) in area FILES"},
        {'?', "Ticket E.TIC skipped: it is empty"},
        {'-', "Ticket W.TIC waits: its file LATE.ZIP is not there yet"},
        {'+', "NEWS.ZIP (1234 bytes) announced in FILES"},
        {'+', "Area FILES: 1 file(s) in one message to ANNOUNCE, packet 51070E05.pkt"},
        {'+', "Packet 51070E05.pkt: 1 message(s), 1 file(s)"},
        {'+', "Moved A.TIC to done/A.TIC"},
        {'+', "Moved NEWS.ZIP to done/NEWS.ZIP"},
        {'+', "Moved E.TIC to done/bad/E.TIC"},
        {'-', "Quillox " QUILLOX_VERSION " ended, exit code 0"},
    };
    // Looks for each line anywhere in the log; the order of the table is not tested.
    for (const Event& e : events) EXPECT_TRUE(Logged(log, e.mark, e.text)) << e.mark << " " << e.text;
    EXPECT_EQ(log.back().substr(0, 1), "-");
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("=====") != l.npos; }), 0)
        << "no banner in the log";

    // The next run appends; nothing of the first run's lines goes.
    std::string first = ReadFile(node.root() / "poster.log");
    // No --done this time. A.TIC and E.TIC were moved away by the first run and W.TIC is still
    // there, but the run logs its start and end in any case, so the log must grow.
    ASSERT_EQ(node.Run("--log poster.log").exitCode, 0);
    std::string both = ReadFile(node.root() / "poster.log");
    // The old log as a prefix of the new one shows that it was neither cut nor rewritten; the size
    // check below shows that the second run did write.
    EXPECT_TRUE(both.starts_with(first));
    EXPECT_GT(both.size(), first.size());
}

TEST(PosterLog, WithDoneEveryWaitItsReasonAndTheMovesOfAStoppedRunAreLogged) {
    PosterNode node;
    node.WriteConfig(PosterSetup{});
    std::filesystem::create_directories(node.root() / "done");
    node.AddTicket("A.TIC", "files", "NEWS.ZIP", "Weekly news", 1);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    // The ticket promises 999 bytes and SHORT.ZIP holds one, so the file is there but counts as
    // incomplete.
    WriteFile(node.tic() / "S.TIC", "Area FILES\r\nFile SHORT.ZIP\r\nSize 999\r\nDesc Still arriving\r\n");
    WriteFile(node.tic() / "SHORT.ZIP", "s");
    // The packet file does exist, so the ticket's wait comes from the name of its file and not
    // from a missing file.
    WriteFile(node.tic() / "P.TIC", "Area FILES\r\nFile 0000FFFF.PKT\r\nDesc Mail\r\n");
    WriteFile(node.tic() / "0000FFFF.PKT", "p");
    WriteFile(node.tic() / "Y.TIC", "");  // still being written
    // The record of a run that was stopped once its packet had its name:
    // its pair R moves before anything is read.
    WriteFile(node.tic() / "R.TIC", "Area FILES\r\nFile R.ZIP\r\nDesc Announced before\r\n");
    WriteFile(node.tic() / "R.ZIP", "r");
    // The record names its directories by absolute paths with links resolved. Hence the two forms
    // in the lines expected below: moves taken from the record show the full path, moves of this
    // run show "done/" as the option gave it.
    std::string tic = std::filesystem::canonical(node.tic()).string();
    std::string done = std::filesystem::canonical(node.root() / "done").string();
    // A record as a run writes it: our own packet names in the inbound
    // (gone: the packet took its name), the entries by their identities.
    auto identity = [](const std::filesystem::path& path) {
        // Device, inode and the time of the last status change in nanoseconds, parted by blanks: 5
        // s and 20 ns give 5000000020. The cast widens the seconds to 64 bits before they are
        // multiplied. Writing a file, changing its mode or renaming it alters that time, so the
        // identity must be taken after the last change to the file.
        struct stat st {};
        lstat(path.c_str(), &st);
        return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
               std::to_string(static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec);
    };
    std::string in = std::filesystem::canonical(node.inbound()).string();
    // Written after R.TIC and R.ZIP, whose identities it holds. The PAIR line has the ticket's
    // name and identity, then the same for its file. The END line closes the record; a record of
    // the first line alone serves as the damaged one in a dry run test further down.
    WriteFile(node.tic() / ".quillox.moves",
              "QUILLOX MOVES 1\nTEMPORARY " + in + "/.0123ABCD.pkt.4242.abcdefgh.tmp\nPACKET " + in +
                  "/.0123ABCD.pkt.4242.abcdefgh.owed\nFROM " + tic + "\nTO " + done + "\nPAIR R.TIC " +
                  identity(node.tic() / "R.TIC") + " R.ZIP " + identity(node.tic() / "R.ZIP") + "\nEND\n");
    // Root may read a file of mode 000, so the unreadable ticket is set up, and its line expected,
    // for other users alone.
    bool root = geteuid() == 0;
    if (!root) {
        WriteFile(node.tic() / "U.TIC", "Area FILES\r\nFile U.ZIP\r\n");
        std::filesystem::permissions(node.tic() / "U.TIC", std::filesystem::perms::none);
    }
    RunResult run = node.Run("--log poster.log --done done");
    // Waiting tickets and one that cannot be read are no failure of the run: the exit code stays
    // 0.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> log = LinesOf(ReadFile(node.root() / "poster.log"));
    struct Event {
        char mark;
        std::string text;
    } events[] = {
        {'-', "Finishing the moves of a run that was stopped: 1 ticket(s)"},
        {'+', "Moved R.ZIP to " + done + "/R.ZIP"},
        {'+', "Moved R.TIC to " + done + "/R.TIC"},
        {'-', "Ticket S.TIC waits: its file SHORT.ZIP has 1 bytes, the ticket says 999 (it may still be arriving)"},
        {'-', "Ticket P.TIC waits: its file 0000FFFF.PKT is a packet, never taken as a received file"},
        {'-', "Ticket Y.TIC waits: it is empty, and younger than a minute (it may still be being written)"},
        {'+', "Moved NEWS.ZIP to done/NEWS.ZIP"},
        // The pair of the stopped run counts among the moves.
        {'+', "Moved to done: 2 ticket(s), 2 received file(s)"},
    };
    for (const Event& e : events) EXPECT_TRUE(Logged(log, e.mark, e.text)) << e.mark << " " << e.text;
    if (!root) {
        EXPECT_TRUE(Logged(log, '?', "Ticket U.TIC skipped: this user may not read it (DOS error 5)"));
    }
    EXPECT_TRUE(std::filesystem::exists(node.root() / "done/R.TIC"));
}

TEST(PosterLog, IsMadeWithTheUmasksModeAndShowsNoControlBytesFromATicket) {
    PosterNode node;
    node.WriteConfig(PosterSetup{});
    // The escape byte sits in the area's name, which the log shows in capitals. That is why the
    // text expected below has "[31MLES", with the m of the sequence raised too.
    node.AddTicket("A.TIC", "fi\x1b[31mles", "NEWS.ZIP", "x", 1);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    // exec replaces the shell by the poster, which keeps the umask just set. A log asked for with
    // 0666 then gets 0666 & ~027 = 0640, the mode checked below.
    RunResult run = node.RunScript("umask 027; exec " + std::string(QUILLOX_BIN) + " --log poster.log");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct stat st {};
    ASSERT_EQ(stat((node.root() / "poster.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::string log = ReadFile(node.root() / "poster.log");
    EXPECT_NE(log.find("in area FI?[31MLES"), std::string::npos) << log;
    // Works whether char is signed or not: a byte above 7Fh is either negative and fails the first
    // bound, or large and fails the second.
    for (char c : log) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
}

// A ticket's text as the log and the dry run show it, by the screen's rule:
// the locale's set, UTF-8 text as the text it is, code page 437 as before,
// no control byte whichever set the text came in.
struct TicketText {
    const char* name;
    std::string bytes;  // the file's name and its description
    std::string inC;
    std::string inUtf8;
};

// Literals are split after some escapes because a hex escape swallows every hex digit that
// follows: "\x9F" joined to "e" would be read as one number. The bytes of the second entry are not
// valid UTF-8, so they can be told from the first. In the third, 1Bh becomes "?" in the C locale
// and the arrow, its code page 437 glyph, in UTF-8, while the C1 control and the isolates of the
// fourth become "?" in both.
const TicketText kTicketTexts[] = {
    {"UTF-8 letters",
     "Gr\xC3\xBC\xC3\x9F"
     "e Caf\xC3\xA9",
     "Gr??e Caf?", "Grüße Café"},
    {"code page 437 letters, as before",
     "Gr\x81\xE1"
     "e Caf\x82",
     "Gr??e Caf?", "Grüße Café"},
    {"a C1 control as UTF-8 and an escape",
     "\xC2\x9B"
     "31m\x1B[1m\xC3\xA9",
     "?31m?[1m?", "?31m←[1mé"},
    {"bidirectional isolates as UTF-8",
     "\xE2\x81\xA7"
     "abc\xE2\x81\xA9\xC3\xA9",
     "?abc??", "?abc?é"},
};

// The first byte a terminal would take for a control (ASCII: any byte
// above 7Fh too; UTF-8: a C1 character), -1 when there is none.
int FirstControlByte(const std::string& text, bool ascii) {
    // Carriage return and line feed are let through, as the dry run ends its lines with both; a
    // tab counts as a control. The result is the byte's value, so -1 cannot be mistaken for one.
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 characters 80h to 9Fh are C2h followed by that byte, so C2 9B is
        // reported (as C2h) while C2 A0 and C3 A9 pass. The bound on i keeps a C2h at the very end
        // from reading past the text.
        bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if ((b < 0x20 && b != '\r' && b != '\n') || b == 0x7F || (ascii && b > 0x7F) || (!ascii && c1)) return b;
    }
    return -1;
}

TEST(PosterLog, TicketTextIsLoggedInTheLocalesSetAsTheTextItIs) {
    for (const TicketText& t : kTicketTexts) {
        for (bool ascii : {true, false}) {
            const std::string locale = ascii ? "C" : "C.UTF-8";
            const std::string& shown = ascii ? t.inC : t.inUtf8;
            const std::string where = std::string(t.name) + " in " + locale;
            PosterNode node;
            node.WriteConfig(PosterSetup{});
            // The same bytes serve as file name and description. No such file is put beside the
            // ticket, which is why the lines below say "size unknown"; without --done the ticket
            // is announced all the same.
            node.AddTicket("A.TIC", "files", t.bytes, t.bytes, 1);
            // The moment is spelled out because the locale is the argument after it.
            RunResult run = node.Run("--log poster.log", "1991-01-05 14:37:09", locale);
            ASSERT_EQ(run.exitCode, 0) << where << "\n" << run.output;
            std::string text = ReadFile(node.root() / "poster.log");
            std::vector<std::string> log = LinesOf(text);
            EXPECT_TRUE(Logged(log, '-', "Ticket A.TIC: " + shown + " (size unknown) in area FILES")) << where << "\n"
                                                                                                      << text;
            EXPECT_TRUE(Logged(log, '+', shown + " (size unknown) announced in FILES")) << where << "\n" << text;
            // Checks the whole log, beyond the two lines looked for above, so a raw byte in any
            // other line fails too.
            EXPECT_EQ(FirstControlByte(text, ascii), -1) << where;
        }
    }
}

TEST(DryRun, TicketTextShowsInTheLocalesSetAsTheTextItIs) {
    for (const TicketText& t : kTicketTexts) {
        for (bool ascii : {true, false}) {
            const std::string locale = ascii ? "C" : "C.UTF-8";
            const std::string& shown = ascii ? t.inC : t.inUtf8;
            const std::string where = std::string(t.name) + " in " + locale;
            PosterNode node;
            node.WriteConfig(PosterSetup{});
            node.AddTicket("A.TIC", "files", t.bytes, t.bytes, 1);
            // With the control lines, as a message in UTF-8 is written.
            RunResult dry = node.Run("-n --kludges", "1991-01-05 14:37:09", locale);
            ASSERT_EQ(dry.exitCode, 0) << where << "\n" << dry.output;
            // The search starts at the message itself, so that lines about the ticket printed
            // before it cannot satisfy the checks below.
            std::size_t message = dry.output.find("Message 1 of 1\r\n");
            // Must stop the test here: substr throws when its start is npos.
            ASSERT_NE(message, std::string::npos) << where << "\n" << dry.output;
            std::string shownMessage = dry.output.substr(message);
            EXPECT_NE(shownMessage.find("\r\nFilename    :  " + shown + "  "), std::string::npos) << where << "\n"
                                                                                                  << shownMessage;
            // The description has to end its line right after the text, whereas the file name
            // above is followed by blanks, as more columns come after it.
            EXPECT_NE(shownMessage.find("\r\nDescription :  " + shown + "\r\n"), std::string::npos) << where << "\n"
                                                                                                    << shownMessage;
            EXPECT_EQ(FirstControlByte(dry.output, ascii), -1) << where;
        }
    }
}

TEST(PosterLog, ALogThatCannotBeOpenedEndsTheRunBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        const char* log;
        // Also the DOS error that the message must name: 3 is a path not found, 5 is access
        // denied.
        int exitCode;
        bool othersFile;  // the log is another user's, in a sticky directory all may write
    } cases[] = {
        {"a directory", "logdir", 5, false},
        {"a symbolic link", "linked.log", 5, false},
        {"a FIFO", "fifo.log", 5, false},
        {"a file with a second link", "target.log", 5, false},
        {"a missing directory", "missing/poster.log", 3, false},
        {"another user's file where all may write", "public/planted.log", 5, true},
    };
    // A dry run opens nothing, yet ends as the real run does.
    for (bool dry : {true, false}) {
        for (const Case& c : cases) {
            // Giving a file to another user needs root, so for others this case is passed over and
            // the rest still run.
            if (c.othersFile && geteuid() != 0) continue;  // needs a file of another user: run as root
            PosterNode node;
            // Every case gets the same node with all the obstacles; the cases differ in the name
            // given to --log and in the owner of planted.log.
            FillNode(node);
            std::filesystem::create_directories(node.root() / "logdir");
            WriteFile(node.root() / "target.log", "kept\n");
            std::filesystem::create_symlink("target.log", node.root() / "linked.log");
            // Leaves target.log with two names, which is what the case "a file with a second link"
            // meets. The symbolic link above leads to the same file, so its "kept" text must
            // survive both cases.
            std::filesystem::create_hard_link(node.root() / "target.log", node.root() / "second.log");
            ASSERT_EQ(mkfifo((node.root() / "fifo.log").c_str(), 0644), 0);
            std::filesystem::create_directories(node.root() / "public");
            chmod((node.root() / "public").c_str(), 01777);
            WriteFile(node.root() / "public/planted.log", "kept\n");
            // Everyone may write the file, so its mode cannot be the reason for the refusal; what
            // is left is its owner in a sticky directory that is open to all.
            chmod((node.root() / "public/planted.log").c_str(), 0666);
            if (c.othersFile) {
                ASSERT_EQ(chown((node.root() / "public/planted.log").c_str(), 65534, 65534), 0);
            }
            // Taken once the node is complete, owner included, so that any later difference comes
            // from the run.
            std::map<std::string, std::string> before = Snapshot(node.root());
            RunResult run = node.Run(std::string(dry ? "-n " : "") + "--log " + c.log + " 2>err.txt");
            std::string err = ReadFile(node.root() / "err.txt");
            // Must go before the second snapshot, where it would appear as a new entry. It lies
            // directly in the root, whose own times are not part of a snapshot.
            std::filesystem::remove(node.root() / "err.txt");
            EXPECT_EQ(run.exitCode, c.exitCode) << c.name << " dry " << dry;
            EXPECT_EQ(run.output, "") << c.name;
            EXPECT_TRUE(node.Packets().empty()) << c.name;
            EXPECT_TRUE(err.starts_with(std::string("quillox: the log ") + c.log + " cannot be opened: DOS error " +
                                        std::to_string(c.exitCode)))
                << c.name << ": " << err;
            EXPECT_EQ(Snapshot(node.root()), before) << c.name << " dry " << dry;
        }
    }
}

TEST(PosterLog, AnExistingLogWhereAllMayWriteIsTakenOnlyWhenItIsTheUsersOwn) {
    PosterNode node;
    FillNode(node);
    std::filesystem::create_directories(node.root() / "public");
    chmod((node.root() / "public").c_str(), 01777);
    WriteFile(node.root() / "public/own.log", "kept\n");
    // The dry run goes first, on the node that the real run then uses; both must accept the log.
    for (bool dry : {true, false}) {
        RunResult run = node.Run(std::string(dry ? "-n " : "") + "--log public/own.log");
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    // The old text followed at once by a line with the mark "-" shows that the run appended to the
    // file instead of replacing it.
    EXPECT_TRUE(ReadFile(node.root() / "public/own.log").starts_with("kept\n- "));
}

TEST(PosterLog, ErrorsAreLoggedAndWrittenToStandardErrorOnceEvenWhenQuiet) {
    struct Case {
        const char* name;
        bool configured;
        bool inbound;
        const char* origin;  // line 4, when not the usual one
        bool lockBlocked;    // a directory where --done's lock file goes
        int exitCode;
        // Beginnings of lines, since the rest may hold a path: "Not run: the lock file " is
        // followed by one that differs from node to node.
        std::vector<std::string> errors;  // the lines on standard error, in order
    } cases[] = {
        {"no configuration",
         false,
         true,
         "",
         false,
         2,
         {"The configuration file quillox.cfg cannot be read (DOS error 2)"}},
        {"no inbound directory", true, false, "", false, 3, {"Runtime error 3 at WritePacketHeader"}},
        {"line 4 is no address",
         true,
         true,
         "nowhere",
         false,
         13,
         {"The origin address (line 4) \"nowhere\" is no node address", "Runtime error 13 at ReadConfiguration"}},
        {"the lock file cannot be made",
         true,
         true,
         "",
         true,
         5,
         {"Not run: the lock file ", "Runtime error 5 at PrepareMoves"}},
    };
    for (bool quiet : {false, true}) {
        for (const Case& c : cases) {
            PosterNode node;
            FillNode(node);
            // Replaces the configuration that FillNode wrote. It must come before the removal
            // below, which would otherwise be undone.
            if (*c.origin) {
                PosterSetup setup;
                setup.originAddress = c.origin;
                node.WriteConfig(setup);
            }
            if (!c.configured) std::filesystem::remove(node.root() / "quillox.cfg");
            // This remove takes an empty directory and throws on a full one; FillNode puts nothing
            // into the inbound.
            if (!c.inbound) std::filesystem::remove(node.inbound());
            std::filesystem::create_directories(node.root() / "done");
            // A directory at the lock's name cannot be opened for writing as a file, not even by
            // root, so the case works for every user.
            if (c.lockBlocked) std::filesystem::create_directories(node.tic() / ".quillox.lock");
            RunResult run = node.Run(std::string(quiet ? "-q " : "") + "--done done --log poster.log 2>err.txt");
            EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
            if (quiet) {
                EXPECT_EQ(run.output, "") << c.name;
            }
            std::vector<std::string> err = LinesOf(ReadFile(node.root() / "err.txt"));
            // The exact count is what proves that an error is written once. It also has to stop
            // the test on a mismatch, as the loop below uses the same index for both lists.
            ASSERT_EQ(err.size(), c.errors.size()) << c.name << "\n" << ReadFile(node.root() / "err.txt");
            std::vector<std::string> log = LinesOf(ReadFile(node.root() / "poster.log"));
            for (std::size_t i = 0; i < err.size(); ++i) {
                EXPECT_TRUE(err[i].starts_with("quillox: " + c.errors[i])) << err[i];
                // The mark "!" and the error right after the process number are required, but not
                // that the line occurs once: the count above is for standard error.
                bool logged = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
                    return line.starts_with("! ") && line.find("] " + c.errors[i]) != std::string::npos;
                });
                EXPECT_TRUE(logged) << c.name << ": " << c.errors[i];
            }
            // A failed run still closes its log with the end line and the code it returned, even
            // when it found no configuration.
            EXPECT_TRUE(Logged(log, '-', "Quillox " QUILLOX_VERSION " ended, exit code " + std::to_string(c.exitCode)))
                << c.name;
        }
    }
}

TEST(PosterLog, QuietWritesNothingToStandardOutputAndALaterWriteFailureIsAWarning) {
    // Under a file-size limit as a user meets it (SIGXFSZ not ignored by
    // the shell): a log already beyond it fails every append and the run
    // goes on; a packet beyond it ends the run as a failed write, no packet.
    struct Case {
        const char* name;
        // The unit of ulimit -f depends on the shell: 512 or 1024 bytes. Four blocks are thus 2048
        // or 4096 bytes, room for the small packet but less than the 8192 bytes that the log
        // already has. With 0 no regular file can grow at all.
        unsigned limitBlocks;
        int exitCode;
        bool packet;
    } cases[] = {
        {"the log beyond the limit", 4, 0, true},
        {"the packet beyond the limit too", 0, 101, false},
    };
    for (const Case& c : cases) {
        PosterNode node;
        FillNode(node);
        WriteFile(node.root() / "poster.log", std::string(8192, 'x'));
        // Standard error comes through the pipe, beyond any file-size limit.
        RunResult run = node.RunScript("ulimit -f " + std::to_string(c.limitBlocks) + "; exec " +
                                       std::string(QUILLOX_BIN) + " -q --log poster.log 2>&1 >out.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        // With a limit of 0 nothing could reach this file anyway, so the four-block case is the
        // one that shows -q at work.
        EXPECT_EQ(ReadFile(node.root() / "out.txt"), "") << c.name;
        EXPECT_EQ(node.Packets().size(), c.packet ? 1u : 0u) << c.name;
        // The output is standard error here: "2>&1" comes before ">out.txt", so it was tied to the
        // pipe before standard output was sent to the file.
        std::vector<std::string> err = LinesOf(run.output);
        ASSERT_GE(err.size(), 1u) << c.name;
        EXPECT_TRUE(err[0].starts_with("quillox: warning: the log poster.log cannot be written")) << err[0];
        if (c.packet) {
            // Each append to the log fails, yet there is a single warning and not one for every
            // line.
            EXPECT_EQ(err.size(), 1u) << c.name;
        } else {
            // The warning about the log stays the first line, as checked above; the error that
            // ends the run comes after it.
            EXPECT_NE(run.output.find("Runtime error 101"), std::string::npos) << c.name;
        }
    }
}

TEST(DryRun, ShowsEachMessageAndLeavesEveryFileOfTheNodeAsItWas) {
    for (bool kludges : {false, true}) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = "1:123/45";
        setup.resetDate = "RESETDATE";
        node.WriteConfig(setup);
        node.AddTicket("A.TIC", "files", "NEWS.ZIP", "Weekly news", 1);
        node.AddTicket("B.TIC", "nodelist", "NL.Z51", "The list", 2);
        WriteFile(node.tic() / "NEWS.ZIP", std::string(1234, 'n'));
        WriteFile(node.tic() / "NL.Z51", "l");
        // Sends areas that match NODE* to netmail. The nodelist ticket therefore gets a message of
        // its own, and the two tickets make the two messages expected below.
        WriteFile(node.root() / "announce.ctl", "NODE* NETMAIL\r\n");
        // A serial beyond the clock, and a temporary that a killed run left.
        WriteFile(node.root() / "quillox.seq", "7fffff00\r\n");
        WriteFile(node.inbound() / ".51070E05.pkt.999999.abcdef.tmp", "left");
        std::filesystem::create_directories(node.root() / "done");
        // Both runs get the same options, --done and --log included, so the dry run has every
        // chance to leave a moved file, a lock or a log behind.
        std::string options = std::string(kludges ? "--kludges " : "") + "--done done --log poster.log ";
        std::map<std::string, std::string> before = Snapshot(node.root());

        RunResult dry = node.Run("-n " + options);
        ASSERT_EQ(dry.exitCode, 0) << dry.output;
        EXPECT_EQ(Snapshot(node.root()), before) << "kludges " << kludges;
        EXPECT_NE(dry.output.find("The packet 51070E05.pkt would hold 2 message(s)"), std::string::npos);
        for (const char* line : {"Message 1 of 2\r\nArea    : ANNOUNCE\r\nFrom    : Joe Sysop, 1:123/45\r\n"
                                 "To      : All\r\nSubject : New Files Received on Test BBS\r\n",
                                 "Message 2 of 2\r\nNetmail : to 1:234/67\r\n"})
            EXPECT_NE(dry.output.find(line), std::string::npos) << line << "\n" << dry.output;

        // The real run writes what the dry run showed, text line by line,
        // control lines (the serial too) as ^A lines.
        ASSERT_EQ(node.Run(options).exitCode, 0);
        std::vector<std::string> packets = node.Packets();
        ASSERT_EQ(packets.size(), 1u);
        std::string packet = ReadFile(node.inbound() / packets[0]);
        // Each entry is where one message's text starts in the packet. Netmail has no AREA line,
        // so its text is found by its first control line, which is there with --kludges alone;
        // without it the second entry is skipped.
        for (const char* text : {"AREA: ANNOUNCE\r\n", "\x01INTL 1:234/67 1:123/45\r\n"}) {
            std::size_t start = packet.find(text);
            if (!kludges && text[0] == '\x01') continue;
            ASSERT_NE(start, std::string::npos) << text;
            // A message's text in a packet ends with a zero byte, so this cuts out the whole text
            // and nothing of the next message.
            std::string shown = packet.substr(start, packet.find('\0', start) - start);
            // Rewrites the text as the dry run prints it: the byte 01h before INTL becomes the two
            // characters "^A". The loop ends because the replacement holds no 01h.
            for (std::size_t at; (at = shown.find('\x01')) != std::string::npos;) shown.replace(at, 1, "^A");
            EXPECT_NE(dry.output.find(shown), std::string::npos) << shown << "\n" << dry.output;
        }
        if (kludges) {
            // The stored 7fffff00 is ahead of the clock, so the run counts on from it to 7fffff01,
            // fitted to the user's lane, and does not fall back to a serial of the clock.
            EXPECT_NE(packet.find("MSGID: 1:123/45 " + SerialInLane(0x7fffff01, OwnSerialLane())), std::string::npos);
        }
    }
}

TEST(DryRun, MakesNoSequenceFileAndEndsWithTheExitCodeOfARealRun) {
    // The sequence file of --sequence, made unreadable, counts only for a
    // user other than root.
    const int unreadable = geteuid() == 0 ? 0 : 5;
    struct Case {
        const char* name;
        const char* remove;
        const char* options;
        const char* environment;
        // Expected of both runs, the dry one and the real one after it.
        int exitCode;
    } cases[] = {
        {"a whole node", "", "", "", 0},
        {"no configuration", "quillox.cfg", "", "", 2},
        {"no ticket directory", "fd/tic", "", "", 3},
        {"no inbound directory", "fd/in", "", "", 3},
        {"a log in a missing directory", "", "--log missing/poster.log", "", 3},
        {"a log that is a FIFO", "", "--log fifo.log", "", 5},
        // A drive's directory is a host name: its backslash is no separator.
        {"a log on a drive named with a backslash", "", "--log 'L:\\quillox.log'", "DOSDRIVE_L='we\\ird'", 0},
        {"a sequence file nobody may read", "", "--sequence locked.seq", "", unreadable},
        {"a sequence file that is a directory", "", "--sequence seqdir", "", 5},
        {"a sequence file in a missing directory", "", "--sequence missing/q.seq", "", 3},
        {"a TMPDIR that is missing", "", "", "TMPDIR=/nonexistent/quillox", 0},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = "1:123/45";
        node.WriteConfig(setup);
        node.AddTicket("A.TIC", "files", "NEWS.ZIP", "Weekly news", 1);
        ASSERT_EQ(mkfifo((node.root() / "fifo.log").c_str(), 0644), 0);
        WriteFile(node.root() / "locked.seq", "00000005\r\n");
        // Mode 0 stops other users but not root, which is why the code expected for this file
        // depends on who runs the test.
        chmod((node.root() / "locked.seq").c_str(), 0);
        std::filesystem::create_directories(node.root() / "seqdir");
        std::filesystem::create_directories(node.root() / "we\\ird");
        // Removes directories with their contents, as the ticket directory holds A.TIC by now. The
        // snapshot is taken afterwards, so the missing entry is part of the state to be kept.
        if (*c.remove) std::filesystem::remove_all(node.root() / c.remove);
        std::map<std::string, std::string> before = Snapshot(node.root());
        // With no assignment env simply runs the command, so cases without an environment need no
        // special path.
        std::string wrapper = std::string("env ") + c.environment;
        // Errors go to /dev/null and not to a file in the node, which would show up in the
        // snapshot.
        RunResult dry = node.RunThrough(wrapper, std::string("--dry-run --kludges ") + c.options + " 2>/dev/null");
        EXPECT_EQ(dry.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(Snapshot(node.root()), before) << c.name;
        // The real run comes last because it may change the node. It meets the state that the dry
        // run met, so the same code is a fair demand.
        EXPECT_EQ(node.RunThrough(wrapper, std::string("--kludges ") + c.options + " 2>/dev/null").exitCode, c.exitCode)
            << c.name;
    }
}

TEST(DryRun, WithDoneAndKludgesItMakesNoRecordLockStateOrSequenceFileAndShowsTheSerialToCome) {
    // The serial of a real run comes from the user's state directory, from
    // --sequence FILE, or from the clock when neither holds one yet; the
    // inbound's floor raises it when that is higher.
    struct Case {
        const char* name;
        const char* sequence;  // --sequence FILE, or none
        const char* stored;    // the serial in the file that is used, or none
        const char* floor;     // the serial in the inbound's .quillox.seq, or none
        // Empty when the clock supplies the serial: the value is then not stated, and the test
        // checks only that both runs agree. Otherwise it is the higher of the stored serial and
        // the floor, plus one: 7fffff10 with a floor of 7fffff50 gives 7fffff51, and 7fffff60 with
        // the same floor gives 7fffff61. The lane is the user's own for the state directory and
        // the shared one for --sequence.
        std::string serial;    // the one the messages get: the next of the file's lane
    } cases[] = {
        {"the state directory, not there yet", "", "", "", ""},
        {"the state directory with a serial", "", "7fffff10", "", SerialInLane(0x7fffff11, OwnSerialLane())},
        {"--sequence FILE, not there yet", "shared.seq", "", "", ""},
        {"--sequence FILE with a serial", "shared.seq", "7ffffe20", "", SerialInLane(0x7ffffe21, SharedSerialLane)},
        {"the inbound's floor above the state directory's serial", "", "7fffff10", "7fffff50",
         SerialInLane(0x7fffff51, OwnSerialLane())},
        {"the state directory's serial above the inbound's floor", "", "7fffff60", "7fffff50",
         SerialInLane(0x7fffff61, OwnSerialLane())},
        {"the inbound's floor, --sequence FILE not there yet", "shared.seq", "", "7fffff50",
         SerialInLane(0x7fffff51, SharedSerialLane)},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.originAddress = "1:123/45";
        node.WriteConfig(setup);
        node.AddTicket("A.TIC", "files", "NEWS.ZIP", "Weekly news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "n");
        // A ticket still being written, a record of moves that a killed run
        // left (damaged: a real run removes it), and a copy it left in DIR.
        WriteFile(node.tic() / "YOUNG.TIC", "");
        WriteFile(node.tic() / ".quillox.moves", "QUILLOX MOVES 1\n");
        std::filesystem::create_directories(node.root() / "done");
        WriteFile(node.root() / "done/.NEWS.ZIP.999999.abcdef.tmp", "left");
        // The state directory of these runs lies under the node's root, so the snapshots cover it
        // as well.
        std::filesystem::path file =
            *c.sequence ? node.root() / c.sequence : node.root() / ".local/state/quillox/quillox.seq";
        // Without a stored serial the directory is not made either, so a dry run that created it
        // would be noticed.
        if (*c.stored) {
            std::filesystem::create_directories(file.parent_path());
            WriteFile(file, std::string(c.stored) + "\r\n");
        }
        const std::filesystem::path floor = node.inbound() / ".quillox.seq";
        if (*c.floor) WriteFile(floor, std::string(c.floor) + "\r\n");
        std::string options = "--kludges --done done --log poster.log ";
        if (*c.sequence) options += std::string("--sequence ") + c.sequence + " ";
        std::map<std::string, std::string> before = Snapshot(node.root());

        RunResult dry = node.Run("-n " + options);
        ASSERT_EQ(dry.exitCode, 0) << c.name << "\n" << dry.output;
        EXPECT_EQ(Snapshot(node.root()), before) << c.name;
        // The snapshot already rules out new files; this list names the path at fault when one
        // appears. A sequence file's lock is its name with a dot before and ".lock" after:
        // shared.seq has .shared.seq.lock beside it.
        std::vector<std::filesystem::path> absent{node.tic() / ".quillox.lock", node.root() / "poster.log",
                                                  file.parent_path() / ("." + file.filename().string() + ".lock")};
        absent.push_back(node.inbound() / ".quillox.seq.lock");
        // Files that the case itself wrote are left out of the list. The same holds for .local
        // below, which exists when a serial was stored in the state directory.
        if (!*c.stored) absent.push_back(file);
        if (!*c.floor) absent.push_back(floor);
        if (*c.sequence || !*c.stored) absent.push_back(node.root() / ".local");
        for (const std::filesystem::path& path : absent) {
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name << ": " << path;
        }
        EXPECT_NE(dry.output.find("Ticket YOUNG.TIC waits: it is empty, and younger than a minute"), std::string::npos)
            << c.name << "\n"
            << dry.output;
        std::size_t msgid = dry.output.find("^AMSGID: 1:123/45 ");
        ASSERT_NE(msgid, std::string::npos) << c.name << "\n" << dry.output;
        // "^AMSGID: 1:123/45 " is 18 characters long, the ^A being two of them, and the serial
        // after it is 8 hex digits. A change of the address changes the 18.
        std::string shown = dry.output.substr(msgid + 18, 8);
        if (!c.serial.empty()) {
            EXPECT_EQ(shown, c.serial) << c.name;
        }

        // The real run takes the serial the dry run showed.
        std::filesystem::remove(node.tic() / ".quillox.moves");
        ASSERT_EQ(node.Run(options).exitCode, 0) << c.name;
        std::vector<std::string> packets = node.Packets();
        ASSERT_EQ(packets.size(), 1u) << c.name;
        // Holds for the cases of the clock too, as both runs are given the same moment.
        EXPECT_NE(ReadFile(node.inbound() / packets[0]).find("MSGID: 1:123/45 " + shown), std::string::npos) << c.name;
        EXPECT_TRUE(std::filesystem::exists(file)) << c.name;
        // The real run writes the serial it used into the inbound's floor, making the file when
        // there was none and raising a lower value, whichever file the serial came from.
        EXPECT_EQ(ReadFile(floor), shown + "\r\n") << c.name;
    }
}

TEST(PosterLog, TheStampIsTheDayTheMonthsNameTheYearAndTheTime) {
    struct Case {
        const char* moment;
        const char* stamp;
    } cases[] = {
        {"2026-12-25 02:15:00", "25 Dec 26 02:15:00"},
        {"2000-03-01 23:59:58", "01 Mar 00 23:59:58"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig(PosterSetup{});
        // There is no ticket at all: the run still succeeds and logs its start, whose stamp is
        // enough here.
        ASSERT_EQ(node.Run("--log poster.log", c.moment).exitCode, 0) << c.moment;
        std::vector<std::string> log = LinesOf(ReadFile(node.root() / "poster.log"));
        // Guards front() below, which needs at least one line.
        ASSERT_FALSE(log.empty());
        // A process number comes back only if the stamp matches exactly, so this one check covers
        // the day in two digits, the English month, the year cut to two digits (2000 gives "00")
        // and the time.
        EXPECT_FALSE(ProcessOf(log.front(), c.stamp).empty()) << log.front();
    }
}
