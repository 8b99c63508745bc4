// Where each area is announced (announce.ctl, with the masks nopost.ctl
// takes too), and which tickets are announced at all (--links).
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// The packet's bytes when the inbound holds exactly one packet, otherwise an empty string. No
// packet and several packets look the same here, so a test that expects messages also fails when
// they are spread over two packets.
std::string OnlyPacket(const PosterNode& node) {
    std::vector<std::string> packets = node.Packets();
    return packets.size() == 1 ? ReadFile(node.inbound() / packets[0]) : std::string();
}

// Each message of the packet: its AREA tag, or "NETMAIL" for one without,
// and its date.
struct Message {
    // The target is kept as the packet spells it; the date stays the raw text of the message
    // header, so that tests can compare parts of it.
    std::string target, date;
};

// Walks the packet from front to back with one cursor. A text too short for a packet header and a
// message header, such as the empty one from OnlyPacket, gives no messages, which is how the tests
// see that nothing was announced.
std::vector<Message> MessagesOf(const std::string& packet) {
    std::vector<Message> messages;
    // A type 2 packet has a header of 58 bytes; the first message begins right after it.
    std::size_t at = 58;
    // Takes the text at the cursor and leaves the cursor on the byte after its closing zero. Each
    // call moves on, so the calls must come in the order of the fields in the packet.
    auto text = [&packet, &at]() {
        std::size_t end = packet.find('\0', at);
        std::string s = packet.substr(at, end - at);
        at = end + 1;
        return s;
    };
    // A message begins with the word 2, low byte first, and its fixed part is 14 bytes long. The
    // packet ends with a zero word instead, which stops the loop.
    while (at + 14 <= packet.size() && packet[at] == 2) {
        at += 14;
        Message m;
        m.date = text();
        // The names of the receiver and the sender and the subject are read only to move the
        // cursor to the body.
        text(), text(), text();
        std::string body = text();
        // The tag runs from after the six characters of "AREA: " to the first carriage return. In
        // "AREA: SOFT_ANN\r" the return is at 14, so 14 - 6 = 8 characters are taken.
        m.target = body.starts_with("AREA: ") ? body.substr(6, body.find('\r') - 6) : "NETMAIL";
        messages.push_back(m);
    }
    return messages;
}

// Builds a ticket with CR LF line ends. An empty from or password leaves its whole line out, which
// is not the same as a line with an empty value. The text ends with a complete line, so a caller
// can append more lines, as the Size case below does.
std::string Ticket(const std::string& area, const std::string& file, const std::string& from,
                   const std::string& password) {
    std::string text = "Area " + area + "\r\nOrigin 1:1/1\r\n";
    if (!from.empty()) text += "From " + from + "\r\n";
    text += "File " + file + "\r\nDesc A file\r\n";
    if (!password.empty()) text += "Pw " + password + "\r\n";
    return text;
}

}  // namespace

// Each case runs the poster once on a fresh node with one ticket. The cases fix that masks ignore
// case, that ? stands for exactly one character (FILE? misses FILE) and that a mask must cover the
// whole tag (F*S misses FILESX). The order of the rules decides: NODELIST goes to NETMAIL when
// NODE* comes first, and to OTHER when its own rule does. An area in nopost.ctl gets no message
// even if a rule names a target for it.
TEST(AnnounceRules, TheFirstMatchingMaskDecidesAndOtherAreasGoWhereLine6Says) {
    // The byte-order mark is a string literal of its own because a hex escape takes in every hex
    // digit that follows: joined to FIDOSOFT, the F would become part of the last escape.
    struct Case {
        const char* rules;
        const char* nopost;
        const char* area;
        const char* target;  // "" for no packet
    } cases[] = {
        {"FILES SOFT_ANN\r\n", "", "FILES", "SOFT_ANN"},
        {"files soft_ann\r\n", "", "FILES", "SOFT_ANN"},
        {"FILES\tSOFT_ANN   ; a comment\r\n", "", "files", "SOFT_ANN"},
        {"FIL?S SOFT_ANN\r\n", "", "FILLS", "SOFT_ANN"},
        {"FILE? SOFT_ANN\r\n", "", "FILE", "ANNOUNCE"},
        {"F*S SOFT_ANN\r\n", "", "FILESX", "ANNOUNCE"},
        {"*.HUS SOFT_ANN\r\n", "", "FIDO.HUS", "SOFT_ANN"},
        {"NODE* NETMAIL\r\n", "", "NODELIST", "NETMAIL"},
        {"NODE* netmail\r\nNODELIST OTHER\r\n", "", "NODELIST", "NETMAIL"},
        {"NODELIST OTHER\r\nNODE* NETMAIL\r\n", "", "NODELIST", "OTHER"},
        {"; NODELIST OTHER\r\n", "", "NODELIST", "ANNOUNCE"},
        {"* ALL_ANN\r\n", "", "ANYTHING", "ALL_ANN"},
        {"PRIV* -\r\n", "", "PRIVATE", ""},
        {"FILES SOFT_ANN\r\n", "FILES\r\n", "FILES", ""},
        {"", "NODE*\r\n", "NODELIST", ""},
        {"", "n?delist\r\n", "NODELIST", ""},
        {"FILES\r\nFILES A B\r\n", "", "FILES", "ANNOUNCE"},
        // A plain mask is the whole tag; the first 12 characters count in
        // nopost.ctl only.
        {"FIDOSOFT.HUS OTHER\r\n", "", "FIDOSOFT.HUSKY", "ANNOUNCE"},
        {"", "FIDOSOFT.HUS\r\n", "FIDOSOFT.HUSKY", ""},
        // A byte-order mark before the first line is no part of it.
        {"\xEF\xBB\xBF"
         "FIDOSOFT.* NETMAIL\r\n",
         "", "FIDOSOFT.HUSKY", "NETMAIL"},
        {"\xEF\xBB\xBF"
         "PRIV* -\r\n",
         "", "PRIVATE", ""},
        {"",
         "\xEF\xBB\xBF"
         "PRIV*\r\n",
         "PRIVATE", ""},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig(PosterSetup{});
        WriteFile(node.root() / "announce.ctl", c.rules);
        WriteFile(node.root() / "nopost.ctl", c.nopost);
        // A.ZIP itself is not written: without --done the ticket is announced whether or not its
        // file is there.
        WriteFile(node.tic() / "A.TIC", Ticket(c.area, "A.ZIP", "1:1/1", ""));
        RunResult run = node.Run();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<Message> messages = MessagesOf(OnlyPacket(node));
        // Names the case in a failure message by its three inputs, since the cases have no names.
        std::string where = c.rules + std::string(" / ") + c.nopost + " / " + c.area;
        // A rule with the target - and a match in nopost.ctl both end here: the run succeeds but
        // leaves no message.
        if (*c.target == '\0') {
            EXPECT_TRUE(messages.empty()) << where;
            continue;
        }
        // This must stop the test on a failure, because the next line reads the first message.
        ASSERT_EQ(messages.size(), 1u) << where;
        EXPECT_EQ(messages[0].target, c.target) << where;
    }
}

TEST(AnnounceRules, ALineThatIsNoRuleIsNamedAndLeftOut) {
    PosterNode node;
    node.WriteConfig(PosterSetup{});
    WriteFile(node.root() / "announce.ctl", "; rules\r\nFILES\r\nFILES SOFT_ANN\r\n");
    WriteFile(node.tic() / "A.TIC", Ticket("FILES", "A.ZIP", "1:1/1", ""));
    RunResult run = node.Run("--log poster.log");
    EXPECT_NE(run.output.find("announce.ctl line 2 is left out"), std::string::npos) << run.output;
    EXPECT_NE(ReadFile(node.root() / "poster.log").find("? "), std::string::npos);
    std::vector<Message> messages = MessagesOf(OnlyPacket(node));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].target, "SOFT_ANN");
}

// Five tickets give four messages, because HIDDEN has the target -. SOFTA and SOFTB share a target
// but remain two messages, each at its own place in the order of arrival.
TEST(AnnounceRules, EachTargetGetsItsMessagesInOnePacketWithRisingMinutes) {
    PosterNode node;
    node.WriteConfig(PosterSetup{});
    // Found beside the configuration when the poster runs elsewhere.
    std::filesystem::create_directories(node.root() / "etc");
    node.WriteConfig(PosterSetup{}, "etc/quillox.cfg");
    // The node's root has no announce.ctl. Were the rules not found beside the configuration,
    // HIDDEN would be announced too and the count of four below would fail.
    WriteFile(node.root() / "etc/announce.ctl", "SOFT* SOFT_ANN\r\nNODE* NETMAIL\r\nHIDDEN -\r\n");
    const char* areas[] = {"SOFTA", "NODELIST", "HIDDEN", "OTHER", "SOFTB"};
    int arrival = 0;
    for (const char* area : areas) {
        std::string name = std::string(area) + ".TIC";
        WriteFile(node.tic() / name, Ticket(area, std::string(area) + ".ZIP", "1:1/1", ""));
        // Arrival times 1 to 5 fix the order of the messages; the files are written too quickly
        // one after the other for their own times to do that.
        SetArrival(node.tic() / name, ++arrival);
    }
    RunResult run = node.RunThrough("", (node.root() / "etc/quillox.cfg").string(), "/");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<Message> messages = MessagesOf(OnlyPacket(node));
    ASSERT_EQ(messages.size(), 4u);
    std::vector<std::string> targets;
    for (const Message& m : messages) targets.push_back(m.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"SOFT_ANN", "NETMAIL", "ANNOUNCE", "SOFT_ANN"}));
    // In a date such as "01 Jan 26  00:00:00" the minutes begin at position 14. Minutes and
    // seconds have two digits each, so comparing them as text orders them as numbers.
    for (std::size_t i = 1; i < messages.size(); ++i)
        EXPECT_LT(messages[i - 1].date.substr(14), messages[i].date.substr(14)) << "minutes rise";
}

// Two ways to keep an area silent, a rule with the target - and a mask in nopost.ctl, run side by
// side with --done. They may differ only in the reason that the log gives.
TEST(AnnounceRules, AnAreaSentNowhereMovesWithDoneAsAnExcludedAreaDoes) {
    PosterNode node;
    node.WriteConfig(PosterSetup{});
    std::filesystem::create_directories(node.root() / "done");
    WriteFile(node.root() / "announce.ctl", "HIDDEN -\r\n");
    WriteFile(node.root() / "nopost.ctl", "EXCLUDED\r\n");
    for (const char* area : {"HIDDEN", "EXCLUDED"}) {
        WriteFile(node.tic() / (std::string(area) + ".TIC"), Ticket(area, std::string(area) + ".ZIP", "1:1/1", ""));
        WriteFile(node.tic() / (std::string(area) + ".ZIP"), "z");
    }
    ASSERT_EQ(node.Run("--done done --log poster.log").exitCode, 0);
    EXPECT_TRUE(MessagesOf(OnlyPacket(node)).empty());
    // The log says why neither file is announced.
    std::string log = ReadFile(node.root() / "poster.log");
    // Each text is matched from the bracket that ends the start of a log line to the line's end,
    // so the part before the bracket may vary but the reason may not.
    for (const char* why : {"] HIDDEN.ZIP in area HIDDEN is not announced: its announce.ctl rule is -\n",
                            "] EXCLUDED.ZIP in area EXCLUDED is not announced: nopost.ctl excludes it (EXCLUDED)\n"})
        EXPECT_NE(log.find(why), std::string::npos) << why << "\n" << log;
    std::vector<std::string> done = ListDirectory(node.root() / "done");
    auto moved = [&done](const char* name) { return std::find(done.begin(), done.end(), name) != done.end(); };
    EXPECT_TRUE(moved("HIDDEN.TIC"));
    EXPECT_TRUE(moved("EXCLUDED.TIC"));
    // Whatever the moves of an excluded pair are, both areas' pairs go alike.
    EXPECT_EQ(moved("HIDDEN.ZIP"), moved("EXCLUDED.ZIP"));
}

// A refusal is no error of the run: the exit code stays 0 and the reason goes to the output and
// the log. The cases fix that passwords ignore case (Secret and SECRET match), that the domain
// plays no part in finding the link, and that a point and its node are different senders.
TEST(Links, OnlyTicketsFromAKnownLinkWithItsPasswordAreAnnounced) {
    struct Case {
        const char* name;
        const char* links;
        const char* from;  // "" for a ticket without From
        const char* password;
        const char* refusal;  // "" when announced
    } cases[] = {
        {"a good link", "1:1/1 Secret\n", "1:1/1", "SECRET", ""},
        {"a wrong password", "1:1/1 secret\n", "1:1/1", "guess", "its password is wrong for the link 1:1/1"},
        {"no password", "1:1/1 secret\n", "1:1/1", "", "its password is wrong for the link 1:1/1"},
        {"a stranger", "1:1/1 secret\n", "1:1/9", "secret", "its sender 1:1/9 is not a link"},
        {"no From line", "1:1/1 secret\n", "", "secret", "it has no From line"},
        {"a From that is no address", "1:1/1 secret\n", "hub", "secret", "its From hub is no address"},
        {"the zone of line 4", "1/1 secret\n", "1:1/1", "secret", ""},
        {"another zone", "2:1/1 secret\n", "1:1/1", "secret", "its sender 1:1/1 is not a link"},
        {"a ticket without a zone", "1:1/1 secret\n", "1/1", "secret", ""},
        {"the domain ignored", "1:1/1@fidonet secret\n", "1:1/1@othernet", "secret", ""},
        {"a point is another node", "1:1/1.5 secret\n", "1:1/1", "secret", "its sender 1:1/1 is not a link"},
        {"the point itself", "; the point\n1:1/1.5 secret ; its password\n", "1:1/1.5", "secret", ""},
        {"a link without password", "1:1/1\n", "1:1/1", "", ""},
        {"blanks around the values", "  1:1/1\tsecret  \n", "1:1/1", "secret", ""},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        // The zone for addresses that have none: with zone 1 here, 1/1 in the links file or in a
        // ticket means 1:1/1. A different zone would break both of those cases.
        setup.originAddress = "1:123/45";
        node.WriteConfig(setup);
        WriteFile(node.root() / "links", c.links);
        WriteFile(node.tic() / "A.TIC", Ticket("FILES", "A.ZIP", c.from, c.password));
        WriteFile(node.tic() / "A.ZIP", "a");
        RunResult run = node.Run("--links links --log poster.log");
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        // Only the refused cases use this text. The output ends the line with CR LF and the log
        // with LF, so the line end is added at each check.
        std::string refused = std::string("Ticket A.TIC refused, not announced: ") + c.refusal;
        std::string log = ReadFile(node.root() / "poster.log");
        if (*c.refusal == '\0') {
            // One message and no word of refusal: a link that is found must not be reported as
            // well.
            EXPECT_EQ(MessagesOf(OnlyPacket(node)).size(), 1u) << c.name << "\n" << run.output;
            EXPECT_EQ(run.output.find("refused"), std::string::npos) << c.name;
        } else {
            EXPECT_TRUE(node.Packets().empty()) << c.name;
            EXPECT_NE(run.output.find(refused + "\r\n"), std::string::npos) << c.name << "\n" << run.output;
            EXPECT_NE(log.find("] " + refused + "\n"), std::string::npos) << c.name << "\n" << log;
        }
        // Without --links every ticket is announced, as always.
        for (const std::string& packet : node.Packets()) std::filesystem::remove(node.inbound() / packet);
        // Without --done the first run left A.TIC where it was, so this run reads the same ticket
        // again. The first run's packet is removed before it, so the one packet counted next is
        // this run's.
        EXPECT_EQ(node.Run().exitCode, 0);
        EXPECT_EQ(node.Packets().size(), 1u) << c.name;
    }
}

// Every run has a good ticket beside the refused one, which shows that a refusal or a wait does
// not hold up the others. The directory lists are compared with their order, so they are written
// in byte order: the dot first, then digits, capitals and small letters.
TEST(Links, WithDoneARefusedTicketGoesIntoTheBadDirectoryWithItsFileOnlyWhenThatMayLeave) {
    struct Case {
        const char* name;
        const char* file;               // the refused ticket's received file
        const char* extra;              // more lines of the refused ticket
        bool present;                   // the file has arrived
        const char* waits;              // why the ticket waits, as logged; "" when it does not
        std::vector<std::string> bad;   // what DIR/bad/ holds after the run
        std::vector<std::string> left;  // what stays in the ticket directory
    } cases[] = {
        {"a plain file: file first, then its ticket",
         "UPDATE.EXE",
         "",
         true,
         "",
         {"EVIL.TIC", "UPDATE.EXE"},
         {".quillox.lock"}},
        {"a packet is mail: the ticket goes alone",
         "0000FFFF.PKT",
         "",
         true,
         "",
         {"EVIL.TIC"},
         {".quillox.lock", "0000FFFF.PKT"}},
        {"a flow file is mailer state: the ticket goes alone",
         "00010001.FLO",
         "",
         true,
         "",
         {"EVIL.TIC"},
         {".quillox.lock", "00010001.FLO"}},
        {"a file still arriving: both wait",
         "UPDATE.EXE",
         "Size 999\r\n",
         true,
         "UPDATE.EXE has 1 bytes, the ticket says 999 (it may still be arriving)",
         {},
         {".quillox.lock", "EVIL.TIC", "UPDATE.EXE"}},
        {"a file not there yet: the ticket waits",
         "UPDATE.EXE",
         "",
         false,
         "UPDATE.EXE is not there yet",
         {},
         {".quillox.lock", "EVIL.TIC"}},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig(PosterSetup{});
        std::filesystem::create_directories(node.root() / "done");
        WriteFile(node.root() / "links", "1:1/1 secret\n");
        WriteFile(node.tic() / "GOOD.TIC", Ticket("FILES", "GOOD.ZIP", "1:1/1", "secret"));
        // The link is known and only the password is wrong. The extra lines follow the complete
        // ticket; Size 999 then disagrees with the one byte written below, so the file counts as
        // still arriving.
        WriteFile(node.tic() / "EVIL.TIC", Ticket("FILES", c.file, "1:1/1", "guess") + c.extra);
        WriteFile(node.tic() / "GOOD.ZIP", "g");
        if (c.present) WriteFile(node.tic() / c.file, "e");
        RunResult run = node.Run("--links links --done done --log poster.log");
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        std::filesystem::path bad = node.root() / "done/bad";
        // DIR/bad/ is made only for a pair that goes there.
        std::vector<std::string> done{"GOOD.TIC", "GOOD.ZIP"};
        // Small letters sort after capitals, so bad belongs at the end of the list.
        if (!c.bad.empty()) done.push_back("bad");
        EXPECT_EQ(ListDirectory(node.root() / "done"), done) << c.name;
        if (!c.bad.empty()) {
            EXPECT_EQ(ListDirectory(bad), c.bad) << c.name << "\n" << run.output;
        }
        EXPECT_EQ(ListDirectory(node.tic()), c.left) << c.name;
        std::string packet = OnlyPacket(node);
        EXPECT_NE(packet.find("GOOD.ZIP"), std::string::npos) << c.name;
        // The refused ticket's file must not be named in the packet, whether the pair was moved or
        // still waits.
        EXPECT_EQ(packet.find(c.file), std::string::npos) << c.name;
        // The log has each move, the file's before its ticket's.
        std::string log = ReadFile(node.root() / "poster.log");
        // Where the file went is left open here, as the list of the bad directory has already
        // fixed it.
        std::size_t fileMoved = log.find(std::string("] Moved ") + c.file + " to ");
        std::size_t ticketMoved = log.find("] Moved EVIL.TIC to done/bad/EVIL.TIC\n");
        EXPECT_EQ(ticketMoved != std::string::npos, !c.bad.empty()) << c.name << "\n" << log;
        // Two names in bad mean that the file went along with its ticket; with one name only the
        // ticket went.
        EXPECT_EQ(fileMoved != std::string::npos, c.bad.size() == 2) << c.name << "\n" << log;
        // A file that did not move has the position npos, the largest value there is, and the
        // comparison would fail without this condition.
        if (fileMoved != std::string::npos) {
            EXPECT_LT(fileMoved, ticketMoved) << c.name << "\n" << log;
        }
        if (*c.waits) {
            EXPECT_NE(log.find(std::string("] Ticket EVIL.TIC waits: its file ") + c.waits + "\n"), std::string::npos)
                << c.name << "\n"
                << log;
        }
    }
}

// The exit code is the DOS error number itself: 2 for a missing file or a FIFO, 5 for a file that
// is refused because of its owner or mode. The last case shows that a file others may only read is
// accepted.
TEST(Links, ALinksFileThatCannotBeReadOrTrustedEndsTheRunBeforeAnythingIsWritten) {
    // A password file that anyone else may change checks nothing.
    struct Case {
        const char* name;
        const char* links;
        unsigned mode;
        bool othersFile;  // owned by another user: run as root
        int exitCode;
        const char* problem;
    } cases[] = {
        {"a missing file", "missing", 0600, false, 2, ""},
        {"a FIFO", "fifo", 0600, false, 2, ""},
        {"a file others may write", "links", 0606, false, 5, "its group or other users may write it"},
        {"a file its group may write", "links", 0620, false, 5, "its group or other users may write it"},
        {"another user's file", "links", 0644, true, 5, "another user owns it"},
        {"the user's own file", "links", 0644, false, 0, ""},
    };
    for (const Case& c : cases) {
        // Only root can give a file to another user, so an ordinary user's test run passes over
        // this case without a failure.
        if (c.othersFile && geteuid() != 0) continue;  // needs a file of another user: run as root
        PosterNode node;
        node.WriteConfig(PosterSetup{});
        WriteFile(node.tic() / "A.TIC", Ticket("FILES", "A.ZIP", "1:1/1", ""));
        WriteFile(node.root() / "links", "1:1/1\n");
        // Sets the mode exactly; the mode a new file gets depends on the umask. For the missing
        // file and the FIFO it has no effect, since --links names something else there.
        chmod((node.root() / "links").c_str(), c.mode);
        if (c.othersFile) {
            ASSERT_EQ(chown((node.root() / "links").c_str(), 65534, 65534), 0);
        }
        // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does
        // here. A poster that simply opened it would never come back.
        ASSERT_EQ(mkfifo((node.root() / "fifo").c_str(), 0600), 0);
        // The error texts go to a file of their own, so that run.output holds the standard output
        // alone and can be checked to be empty.
        RunResult run = node.Run(std::string("--links ") + c.links + " 2>err.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        std::string err = ReadFile(node.root() / "err.txt");
        if (c.exitCode == 0) {
            EXPECT_EQ(node.Packets().size(), 1u) << c.name;
            EXPECT_EQ(err, "") << c.name;
            continue;
        }
        EXPECT_EQ(run.output, "") << c.name;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        // A file that is not trusted gives two lines, first the reason and then the general one; a
        // missing file or a FIFO gives only the second. The name links is fixed in the first line
        // because only cases with that file have a reason.
        std::string said = *c.problem ? std::string("quillox: the links file links is not trusted: ") + c.problem + "\n"
                                      : std::string();
        EXPECT_TRUE(err.starts_with(said + "quillox: the links file " + c.links + " cannot be read: DOS error " +
                                    std::to_string(c.exitCode)))
            << c.name << ": " << err;
    }
}
