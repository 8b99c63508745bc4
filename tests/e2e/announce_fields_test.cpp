// The fields after a rule's target in announce.ctl: how each addresses its
// messages (as crashmail files them), the lines that are no rule, the
// areas a rule combines into one message, and the dry run's headers.
#include "tests/e2e/crashmail_node.h"
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace testing_support;

namespace {

// A message of a packet as its bytes have it.
struct PackedMessage {
    // Read as 16-bit words from the fixed part of the packed message; they keep the destination
    // that the message itself names, which may differ from the one in the packet's header.
    unsigned destNode = 0, destNet = 0, attribute = 0;
    // In the order in which the packet stores them, so that PacketMessages can fill them by
    // reading on from one to the next.
    std::string date, to, from, subject, text;
};

// Walks a type 2 packet from message to message with one offset, at, that the fixed part moves by
// 14 and each text by its length and its closing zero byte. An empty packet gives no messages, so
// callers see a missing packet as a wrong count.
std::vector<PackedMessage> PacketMessages(const std::string& packet) {
    std::vector<PackedMessage> messages;
    // The header of a type 2 packet is 58 bytes long; the first message begins right behind it.
    std::size_t at = 58;
    // Takes the text up to the next zero byte and leaves at on the byte after that zero, where the
    // next field begins. It changes at through the reference, so each call reads another field.
    auto text = [&packet, &at]() {
        std::size_t end = std::min(packet.find('\0', at), packet.size());
        std::string s = packet.substr(at, end - at);
        at = end + 1;
        return s;
    };
    // Every packed message begins with the word 2, while two zero bytes end the packet. The length
    // is compared first, so that no word is read from a rest shorter than the 14 bytes of a fixed
    // part.
    while (at + 14 <= packet.size() && WordAt(packet, at) == 2) {
        PackedMessage m;
        // The words skipped here are the origin node at 2, the origin net at 6 and the cost at 12.
        m.destNode = WordAt(packet, at + 4);
        m.destNet = WordAt(packet, at + 8);
        m.attribute = WordAt(packet, at + 10);
        at += 14;
        // These five calls must stay in this order: each starts where the one before stopped, so
        // swapping two of them would swap the fields without any error.
        m.date = text();
        m.to = text();
        m.from = text();
        m.subject = text();
        m.text = text();
        messages.push_back(m);
    }
    return messages;
}

// Gives an empty string for no packet and also for several, so a run that splits its output over
// two packets fails the caller's next check instead of having one of them examined at random.
std::string OnlyPacket(const PosterNode& node) {
    std::vector<std::string> packets = node.Packets();
    return packets.size() == 1 ? ReadFile(node.inbound() / packets[0]) : std::string();
}

// Splits at CR LF and keeps empty lines: "a", CR LF, CR LF, "b" gives three items, "a", "" and
// "b". A CR LF at the very end adds no empty item after it.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The step goes 2 past the line's end, over both the CR and the LF; end is declared in the
    // loop's head because the condition sets it and the step needs it.
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    // A last line without its CR LF would be lost otherwise.
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

// The control lines that route a netmail.
std::vector<std::string> RoutingLines(const std::vector<std::string>& kludges) {
    // Kept in the order of the message, as the tests compare the whole list; other control lines
    // are dropped, so that they need not be listed in a case.
    std::vector<std::string> routing;
    for (const std::string& line : kludges)
        if (line.starts_with("INTL ") || line.starts_with("FMPT ") || line.starts_with("TOPT "))
            routing.push_back(line);
    return routing;
}

// crashmail as line 5's node, with akas in another zone and of a point,
// and a route for every other netmail through its hub.
const std::string MoreAkas = "AKA 2:250/10.0\nAKA 1:234/67.8\nNODE 1:234/1 \"\" \"\"\nROUTE \"*\" 1:234/1 1:234/67.0\n";

// Has to follow the poster's run, since it consumes the packet that the poster left in the inbound
// directory. The settings are written before the command starts, and the command runs in the
// node's root because it names them by a relative path.
RunResult TossWithCrashmail(const PosterNode& node) {
    WriteCrashmailSettings(node.root(), node.inbound(), "1:234/67.0", "", MoreAkas);
    return RunIn(node.root(), "crashmail SETTINGS cm/crashmail.prefs TOSS NOSECURITY");
}

}  // namespace

// Each case takes one ticket through both programs: the poster writes a packet from the rule,
// crashmail tosses it, and the stored message is compared with the case. What is checked is
// therefore how another program reads the fields, not only which bytes the poster wrote.
TEST(AnnounceFields, EachFieldAddressesTheMessageAsCrashmailFilesIt) {
    // Where crashmail is not installed the test fails with a message and is not passed over.
    ASSERT_TRUE(HaveTool("crashmail")) << ToolMissing("crashmail", "crashmail");
    // Shared by the cases that keep the configured origin line and the address 1:123/45; the
    // others spell theirs out.
    const std::string origin = " * Origin: Test BBS Origin (1:123/45)";
    struct Case {
        const char* name;
        const char* rule;  // announce.ctl's line for the area FILES; "" for none
        const char* echoArea;
        const char* originAddress;
        const char* options;
        const char* areaDir;  // where crashmail files the message
        // The origin line is compared whole, with the address in parentheses that the poster adds
        // to the text of originline=.
        std::string to, from, subject, originLine;
        unsigned attributes;                // its private (1) and crash (2) bits
        // Left empty for an echo message, whose four header words are then not compared.
        std::vector<unsigned> destination;  // a netmail's zone, net, node and point
        // In the order in which the message has them; an empty list demands that there are none.
        std::vector<std::string> routing;   // its INTL, FMPT and TOPT lines
    } cases[] = {
        {"the texts of an echo rule",
         "FILES ANNOUNCE to=\"Joe \\\"Fido\\\" User\" from=\"File Robot\" subject=\"Files; this week\" "
         "originline=\"Robot's corner\" ; a comment",
         "announce",
         "1:123/45",
         "",
         "cm/ann",
         "Joe \"Fido\" User",
         "File Robot",
         "Files; this week",
         " * Origin: Robot's corner (1:123/45)",
         0,
         {},
         {}},
        {"an echo rule into another area than line 6's, keys in any case",
         "FILES ANNOUNCE FLAGS=Crash,private",
         "other",
         "1:123/45",
         "",
         "cm/ann",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         3,
         {},
         {}},
        {"a netmail rule is private",
         "FILES NETMAIL",
         "announce",
         "1:123/45",
         "",
         "cm/net",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         1,
         {1, 234, 67, 0},
         {}},
        {"flags= clears the private flag",
         "FILES NETMAIL flags=",
         "announce",
         "1:123/45",
         "",
         "cm/net",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         0,
         {1, 234, 67, 0},
         {}},
        {"flags replace the private flag",
         "FILES NETMAIL flags=crash",
         "announce",
         "1:123/45",
         "",
         "cm/net",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         2,
         {1, 234, 67, 0},
         {}},
        {"line 6's netmail is as it always was",
         "",
         "NETMAIL",
         "1:123/45",
         "",
         "cm/net",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         0,
         {1, 234, 67, 0},
         {}},
        {"an address in another zone has its INTL",
         "FILES NETMAIL address=2:250/10 to=Sysop",
         "announce",
         "1:123/45",
         "",
         "cm/net",
         "Sysop",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         1,
         {2, 250, 10, 0},
         {"INTL 2:250/10 1:123/45"}},
        {"an address of a point has its TOPT, its zone line 4's",
         "FILES NETMAIL address=234/67.8",
         "announce",
         "1:123/45",
         "",
         "cm/net",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         1,
         {1, 234, 67, 8},
         {"TOPT 8"}},
        {"a point's netmail to a point has FMPT and TOPT",
         "FILES NETMAIL address=1:234/67.8@fidonet",
         "announce",
         "1:234/67.5",
         "",
         "cm/net",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         " * Origin: Test BBS Origin (1:234/67.5)",
         1,
         {1, 234, 67, 8},
         {"FMPT 5", "TOPT 8"}},
        {"with the control lines, INTL in one zone too",
         "FILES NETMAIL address=234/67.8 flags=private,crash",
         "announce",
         "1:123/45",
         "--kludges",
         "cm/net",
         "All",
         "Joe Sysop",
         "New Files Received on Test BBS",
         origin,
         3,
         {1, 234, 67, 8},
         {"INTL 1:234/67 1:123/45", "TOPT 8"}},
    };
    // A new node for each case, so that no packet, ticket or stored message of one case is counted
    // in the next.
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        setup.echoArea = c.echoArea;
        setup.originAddress = c.originAddress;
        node.WriteConfig(setup);
        WriteFile(node.root() / "announce.ctl", std::string(c.rule) + "\r\nOTHER* ANNOUNCE\r\n");
        // The area is in lower case here while the rules have FILES, so a match also shows that
        // case does not count.
        node.AddTicket("1.tic", "files", "NEWS.ZIP", "Weekly news", 1);
        RunResult run = node.Run(c.options);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        // A rule that was refused would be reported with these words; without this check a case
        // whose expected values equal the defaults could pass although its rule was never used.
        EXPECT_EQ(run.output.find("left out"), std::string::npos) << c.name << "\n" << run.output;
        // The packet stays addressed to line 5, whatever the netmail's own
        // destination: crashmail checks it.
        std::string packet = OnlyPacket(node);
        // Stops the case here, because the two header words below can be read only from a packet
        // that exists.
        ASSERT_FALSE(packet.empty()) << c.name;
        // In the packet's header the word at 2 is the destination node and the word at 22 the
        // destination net, together 234/67.
        EXPECT_EQ(WordAt(packet, 2), 67u) << c.name;
        EXPECT_EQ(WordAt(packet, 22), 234u) << c.name;

        RunResult toss = TossWithCrashmail(node);
        ASSERT_EQ(toss.exitCode, 0) << c.name << "\n" << toss.output;
        EXPECT_TRUE(node.Packets().empty()) << c.name << ": the tosser takes the packet\n" << toss.output;
        // The directory for messages that crashmail takes but cannot file; a message here would
        // explain an empty area below.
        EXPECT_TRUE(MessagesIn(node.root() / "cm/bad").empty()) << c.name << "\n" << toss.output;
        std::filesystem::path area = node.root() / c.areaDir;
        std::vector<StoredMessage> messages = MessagesIn(area);
        // Exactly one: none means that it was filed elsewhere, two that the ticket was announced
        // twice. It must be an ASSERT, as the first element is used next.
        ASSERT_EQ(messages.size(), 1u) << c.name << "\n" << toss.output;
        const StoredMessage& m = messages[0];
        EXPECT_EQ(m.to, c.to) << c.name;
        EXPECT_EQ(m.from, c.from) << c.name;
        EXPECT_EQ(m.subject, c.subject) << c.name;
        ASSERT_FALSE(m.lines.empty()) << c.name;
        // The origin line must be the last one of the text, so anything written after it fails
        // here.
        EXPECT_EQ(m.lines.back(), c.originLine) << c.name;
        EXPECT_EQ(RoutingLines(m.kludges), c.routing) << c.name;
        // The *.MSG header: destZone 176, destNet 174, destNode 166,
        // destPoint 180, attribute 186 (crashmail adds bits of its own).
        std::string stored = ReadFile(area / ListDirectory(area).front());
        // The mask 3 keeps private (1) and crash (2): a case with both expects 1 + 2 = 3, and bits
        // that crashmail sets itself do not disturb the comparison.
        EXPECT_EQ(WordAt(stored, 186) & 3u, c.attributes) << c.name;
        if (!c.destination.empty()) {
            // In the order of the case's list: zone, net, node, point. For address=234/67.8 they
            // are 1, 234, 67 and 8, the zone coming from the configuration.
            EXPECT_EQ((std::vector<unsigned>{WordAt(stored, 176), WordAt(stored, 174), WordAt(stored, 166),
                                             WordAt(stored, 180)}),
                      c.destination)
                << c.name;
        }
    }
}

// A netmail to a node that is not this one goes through the node's own
// tosser, which routes it on to its hub.
TEST(AnnounceFields, ANetmailToAnotherNodeIsRoutedOnByTheNodesTosser) {
    // The outbound packet checked at the end is one that crashmail makes, so the test cannot do
    // without it.
    ASSERT_TRUE(HaveTool("crashmail")) << ToolMissing("crashmail", "crashmail");
    PosterNode node;
    node.WriteConfig(PosterSetup{});
    // 1:999/9 is neither 1:234/67 nor one of the AKAs in MoreAkas, so of crashmail's settings the
    // route for "*" applies, which leads to the hub 1:234/1.
    WriteFile(node.root() / "announce.ctl", "FILES NETMAIL address=1:999/9 to=\"Other Sysop\"\r\n");
    node.AddTicket("1.tic", "files", "NEWS.ZIP", "Weekly news", 1);
    ASSERT_EQ(node.Run().exitCode, 0);
    // Read before the toss, which takes the packet away.
    std::vector<PackedMessage> ours = PacketMessages(OnlyPacket(node));
    ASSERT_EQ(ours.size(), 1u);
    // The message names its final destination from the start; the packet around it is what goes to
    // the node's own tosser.
    EXPECT_EQ((std::vector<unsigned>{ours[0].destNet, ours[0].destNode}), (std::vector<unsigned>{999, 9}));
    RunResult toss = TossWithCrashmail(node);
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    // Matched with the exact spacing of crashmail's summary, so another column width there would
    // fail this check.
    EXPECT_NE(toss.output.find("Routed netmails:      1"), std::string::npos) << toss.output;
    // Neither filed as the node's own mail nor refused: together with the count above this leaves
    // routing as the only outcome.
    EXPECT_TRUE(MessagesIn(node.root() / "cm/net").empty()) << toss.output;
    EXPECT_TRUE(MessagesIn(node.root() / "cm/bad").empty()) << toss.output;
    // The hub's packet in crashmail's outbound holds the netmail, still
    // addressed to 1:999/9.
    std::vector<std::string> outbound = ListDirectory(node.root() / "cm/out");
    // One packet for one netmail; the name is not known beforehand, so the directory's only entry
    // is taken.
    ASSERT_EQ(outbound.size(), 1u) << toss.output;
    std::string routed = ReadFile(node.root() / "cm/out" / outbound[0]);
    EXPECT_EQ(WordAt(routed, 2), 1u) << "the packet goes to the hub, 1:234/1";
    // The same reader serves here, as crashmail's packet has the same layout as the poster's.
    std::vector<PackedMessage> messages = PacketMessages(routed);
    ASSERT_EQ(messages.size(), 1u);
    // The route changes the packet's destination and leaves the message's own as it was: the
    // packet says node 1, the message still 999/9.
    EXPECT_EQ((std::vector<unsigned>{messages[0].destNet, messages[0].destNode}), (std::vector<unsigned>{999, 9}));
    EXPECT_EQ(messages[0].to, "Other Sysop");
}

// Each bad line stands between a comment and a rule that takes every area. The run must name the
// bad line with its reason, go on, and announce the file by the rule after it.
TEST(AnnounceFields, ALineThatIsNoRuleIsNamedOnTheScreenAndInTheLogAndLeftOut) {
    struct Case {
        const char* line;
        // The exact words behind "is left out: "; they are compared up to the end of the line, so
        // a longer or shorter reason fails.
        const char* why;
    } cases[] = {
        {"FILES", "a rule is a mask and a target (tag, NETMAIL or -), then KEY=VALUE fields"},
        {"FILES to=Joe", "a rule is a mask and a target (tag, NETMAIL or -), then KEY=VALUE fields"},
        {"FILES \"SOFT ANN\"", "a rule is a mask and a target (tag, NETMAIL or -), then KEY=VALUE fields"},
        {"FILES SOFT_ANN cc=Joe", "unknown field \"cc\" (to, from, subject, originline, address, flags or combine)"},
        {"FILES SOFT_ANN OTHER", "unknown field \"other\" (to, from, subject, originline, address, flags or combine)"},
        {"FILES NETMAIL address=1:2", "address 1:2 is no address ([zone:]net/node[.point][@domain])"},
        {"FILES NETMAIL address=1:2/70000", "address 1:2/70000 is no address ([zone:]net/node[.point][@domain])"},
        {"FILES NETMAIL address=", "address needs a value (address=VALUE)"},
        {"FILES SOFT_ANN address=1:2/3", "address belongs to a NETMAIL target"},
        {"FILES NETMAIL flags=private,hold", "the flag \"hold\" is none of private and crash"},
        {"FILES NETMAIL flags=private,", "the flag \"\" is none of private and crash"},
        {"FILES SOFT_ANN to=\"Joe Sysop ; open", "a quote is left open"},
        {"FILES SOFT_ANN to=\"Joe \\\" Sysop", "a quote is left open"},
        {"FILES SOFT_ANN combine=yes", "combine takes no value"},
        {"FILES SOFT_ANN to", "to needs a value (to=VALUE)"},
        {"FILES SOFT_ANN subject=", "subject needs a value (subject=VALUE)"},
        {"FILES SOFT_ANN to=Joe TO=Fido", "to is given twice"},
        {"FILES - to=Joe", "a rule of - has no fields"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig(PosterSetup{});
        WriteFile(node.root() / "announce.ctl", std::string("; the rules\r\n") + c.line + "\r\n* SOFT_ANN\r\n");
        node.AddTicket("1.tic", "files", "NEWS.ZIP", "Weekly news", 1);
        RunResult run = node.Run("--log poster.log");
        // A refused rule is reported but does not make the run fail.
        ASSERT_EQ(run.exitCode, 0) << c.line << "\n" << run.output;
        std::string said = std::string("announce.ctl line 2 is left out: ") + c.why;
        // The line ends with CR LF on the screen and with LF alone in the log.
        EXPECT_NE(run.output.find(said + "\r\n"), std::string::npos) << c.line << "\n" << run.output;
        // The bracket and blank before the text are the end of what the log puts in front of each
        // entry, so the message must begin right there.
        EXPECT_NE(ReadFile(node.root() / "poster.log").find("] " + said + "\n"), std::string::npos) << c.line;
        // The lines after it are rules all the same.
        std::vector<PackedMessage> messages = PacketMessages(OnlyPacket(node));
        ASSERT_EQ(messages.size(), 1u) << c.line;
        // The AREA line shows that the rule after the bad line took the file, also where the bad
        // line named NETMAIL.
        EXPECT_TRUE(messages[0].text.starts_with("AREA: SOFT_ANN\r\n")) << c.line;
        // The default addressee: a to=Joe in the refused line must not have been kept for the
        // message.
        EXPECT_EQ(messages[0].to, "All") << c.line;
    }
}

namespace {

// Builds the expected heading line of a file, with Origin always in the same column. For A.ZIP the
// text before the padding has 15 + 5 + 2 = 22 characters, so 23 blanks follow and Origin begins at
// character 46. The name may have 28 characters at most, since the count of blanks is unsigned and
// cannot go below zero.
std::string FileLine(const std::string& name) {
    std::string line = "Filename    :  " + name + "  ";
    return line + std::string(45 - line.size(), ' ') + "Origin : 1:123/45";
}

// A template whose area section names each area and counts its files.
const char* const CountingTemplate =
    "[head]\nFiles of the week, {count} in all\n[area]\n== {area}: {count} file(s)\n[file]\n{file} {desc}\n"
    "[foot]\n-- {runcount} announced\n";

}  // namespace

// Without a template each area has the poster's own heading; the empty
// line that ends a file's description stands before the next area's.
TEST(AnnounceFields, ACombiningRuleHasEveryAreaOfItsOwnInOneMessageUnderItsHeading) {
    // Four areas arrive in mixed order and two rules share them: three areas must end up in one
    // message, grouped by area in the order of their first file, and the fourth in a message of
    // its own.
    struct Case {
        const char* name;
        const char* options;
        std::vector<std::string> text;  // the combined message's, after its AREA line
    } cases[] = {
        {"the poster's own layout",
         "",
         {"",
          "The Following File(s) have been received in area FILES",
          "",
          FileLine("A.ZIP"),
          "Description :  File a",
          "",
          FileLine("D.ZIP"),
          "Description :  File d",
          "",
          "The Following File(s) have been received in area UTILS",
          "",
          FileLine("C.ZIP"),
          "Description :  File c",
          "",
          "The Following File(s) have been received in area GAMES",
          "",
          FileLine("E.ZIP"),
          "Description :  File e",
          "",
          "--- Quillox V1.3",
          " * Origin: Test BBS Origin (1:123/45)"}},
        {"a template's area section",
         "--template counting.tpl",
         {"Files of the week, 4 in all", "== FILES: 2 file(s)", "A.ZIP File a", "D.ZIP File d", "== UTILS: 1 file(s)",
          "C.ZIP File c", "== GAMES: 1 file(s)", "E.ZIP File e", "-- 5 announced", "--- Quillox V1.3",
          " * Origin: Test BBS Origin (1:123/45)"}},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig(PosterSetup{});
        // Written in both cases, but used only where the options name it.
        WriteFile(node.root() / "counting.tpl", CountingTemplate);
        // The order of the rules matters: NODELIST matches both NODE* and *, and the first match
        // decides, so it goes out as a netmail. The last rule matches no ticket and must not give
        // an empty message.
        WriteFile(node.root() / "announce.ctl",
                  "NODE* NETMAIL\r\n* ANNOUNCE combine subject=\"This week's files\"\r\nNEVER OTHER combine\r\n");
        int arrival = 0;
        // FILES comes twice with other areas in between, so its second file has to be brought
        // together with the first under one heading.
        for (const char* area : {"FILES", "NODELIST", "UTILS", "FILES", "GAMES"}) {
            // The arrival number gives the letter: the fourth ticket has arrival 3, so it is d.tic
            // with D.ZIP and the description "File d".
            std::string letter(1, static_cast<char>('a' + arrival));
            node.AddTicket(letter + ".tic", area, static_cast<char>(letter[0] - 'a' + 'A') + std::string(".ZIP"),
                           "File " + letter, arrival);
            ++arrival;
        }
        RunResult run = node.Run(std::string(c.options) + " --log poster.log");
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        std::vector<PackedMessage> messages = PacketMessages(OnlyPacket(node));
        // Five tickets in four areas, but two messages: one for the combining rule and one for
        // NODELIST.
        ASSERT_EQ(messages.size(), 2u) << c.name;
        // The combined message stands where its first area does.
        EXPECT_EQ(messages[0].subject, "This week's files") << c.name;
        // Messages of a run are a minute apart: 14:38 for the first, 14:39 for the second below.
        EXPECT_EQ(messages[0].date, "Sat 05 Jan 91 14:38") << c.name;
        std::vector<std::string> text = LinesOf(messages[0].text);
        ASSERT_FALSE(text.empty()) << c.name;
        EXPECT_EQ(text.front(), "AREA: ANNOUNCE") << c.name;
        // The AREA line was checked above; the rest is compared as a whole, so that a surplus
        // empty line or a heading given twice fails too.
        EXPECT_EQ(std::vector<std::string>(text.begin() + 1, text.end()), c.text) << c.name << "\n" << messages[0].text;
        // Another rule's area keeps a message of its own.
        EXPECT_EQ(messages[1].date, "Sat 05 Jan 91 14:39") << c.name;
        EXPECT_EQ(messages[1].subject, "New Files Received on Test BBS") << c.name;
        // A netmail has no AREA line; with one it would be taken for an echo message.
        EXPECT_FALSE(messages[1].text.starts_with("AREA:")) << c.name;
        EXPECT_NE(messages[1].text.find("NODELIST"), std::string::npos) << c.name;
        std::string log = ReadFile(node.root() / "poster.log");
        // The four files are two of FILES and one each of UTILS and GAMES; NODELIST is not named,
        // as it is not part of this message.
        EXPECT_NE(log.find("] Areas FILES, UTILS, GAMES: 4 file(s) in one message to ANNOUNCE, packet "),
                  std::string::npos)
            << c.name << "\n"
            << log;
        // In the log of single files each one keeps its own area, although the message was shared.
        EXPECT_NE(log.find("] E.ZIP (size unknown) announced in GAMES\n"), std::string::npos) << c.name << "\n" << log;
        // The totals cover both messages: four files in the combined one and one in the netmail.
        EXPECT_NE(log.find(": 2 message(s), 5 file(s)\n"), std::string::npos) << c.name << "\n" << log;
    }
}

// Split, every part is a whole announcement: the heading of each area it
// holds files of (again for an area that goes on from the part before),
// within the limit, one minute after the part before.
TEST(AnnounceFields, ACombinedMessageSplitsIntoPartsThatEachHeadTheirAreas) {
    // The test reads the parts back line by line, keeping the area of the last heading, and checks
    // each file against it. The names collected over all parts must then equal the names sent.
    struct Case {
        const char* name;
        const char* options;
        const char* heading;   // an area's heading begins so, the area follows
        // An empty string marks the template's case: there a line begins with the file name
        // itself, and the headings carry a count to be checked.
        const char* fileLine;  // a file's line begins so, its name follows
    } cases[] = {
        {"the poster's own layout", "--split 4", "The Following File(s) have been received in area ",
         "Filename    :  "},
        {"a template's area section", "--split 4 --template counting.tpl", "== ", ""},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig(PosterSetup{});
        WriteFile(node.root() / "counting.tpl", CountingTemplate);
        WriteFile(node.root() / "announce.ctl", "* ANNOUNCE combine\r\n");
        std::vector<std::string> sent;
        int arrival = 0;
        // The descriptions alone have 19 + 5 + 60 = 84 characters, and 120 of them make 10,080
        // bytes. That is more than two parts of 4,096 bytes can hold, so at least three parts are
        // certain.
        for (const char* area : {"FILES", "UTILS", "GAMES"})
            for (int i = 0; i < 40; ++i) {
                // Names have 12 characters, such as FILES100.ZIP: five for the area, three digits
                // and the extension. The reading below cuts out 12, so an area name of another
                // length would need a change there as well.
                std::string name = std::string(area) + std::to_string(100 + i) + ".ZIP";
                node.AddTicket(name + ".tic", area, name,
                               "A file of the area " + std::string(area) + std::string(60, '.'), ++arrival);
                // The tickets come area by area, so the order of sending is also the order
                // expected in the announcement.
                sent.push_back(name);
            }
        RunResult run = node.Run(c.options);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        std::vector<PackedMessage> parts = PacketMessages(OnlyPacket(node));
        ASSERT_GT(parts.size(), 2u) << c.name;
        std::vector<std::string> announced;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const PackedMessage& part = parts[i];
            std::string where = std::string(c.name) + ", part " + std::to_string(i + 1);
            // Part 2 of 3 ends in "(2/3)"; the total must be right in the first part already.
            EXPECT_EQ(part.subject, "New Files Received on Test BBS (" + std::to_string(i + 1) + "/" +
                                        std::to_string(parts.size()) + ")")
                << where;
            // The limit of --split 4 is 4 * 1024 bytes, and it counts the whole text, with the
            // AREA line, headings and origin line.
            EXPECT_LE(part.text.size(), 4096u) << where;
            // The third part has i = 2 and so 14:40. The sum stays a valid minute for up to 22
            // parts, the last of them at 14:59.
            EXPECT_EQ(part.date, "Sat 05 Jan 91 14:" + std::to_string(38 + i)) << where;
            // Empty again for each part, so a file that comes before any heading of its own part
            // fails below, even if the part before ended in the same area.
            std::string area;
            // A template's count of the area's files in the part, and the
            // files under its heading.
            bool counts = *c.fileLine == '\0';
            // Both begin at 0, so the comparison at a part's first heading holds with no area
            // before it.
            std::size_t counted = 0, under = 0;
            for (const std::string& line : LinesOf(part.text)) {
                if (line.starts_with(c.heading)) {
                    if (counts) {
                        // A new heading closes the area before it: only now is it known how many
                        // files stood under that one.
                        EXPECT_EQ(counted, under) << where << ": " << area;
                    }
                    area = line.substr(std::strlen(c.heading));
                    // "FILES: 14 file(s)" has its colon at 5; the number is read from position 7,
                    // where stoul takes 14 and stops at the blank, and the cut at 5 leaves FILES.
                    // The poster's own heading has no colon and is the area as it stands.
                    if (std::size_t colon = area.find(':'); colon != std::string::npos) {
                        counted = std::stoul(area.substr(colon + 2));
                        area.resize(colon);
                    }
                    under = 0;
                } else if (line.starts_with(std::string(c.fileLine) + "FILES") ||
                           line.starts_with(std::string(c.fileLine) + "UTILS") ||
                           line.starts_with(std::string(c.fileLine) + "GAMES")) {
                    std::string name = line.substr(std::strlen(c.fileLine), 12);
                    // The name begins with its area, so FILES100.ZIP belongs under FILES and would
                    // fail under UTILS.
                    EXPECT_TRUE(!area.empty() && name.starts_with(area)) << where << ": " << name << " under " << area;
                    announced.push_back(name);
                    ++under;
                }
            }
            // The last area of a part has no heading after it, so its count is compared here.
            if (counts) {
                EXPECT_EQ(counted, under) << where << ": " << area;
            }
        }
        // Equal lists mean that no file was lost or repeated where one part ends and the next
        // begins, and that the order was kept.
        EXPECT_EQ(announced, sent) << c.name;
    }
}

// Both runs work on the same node and ticket: the dry run first, then the run that writes. The
// headers on the screen and the fields of the packet are compared with the same case.
TEST(AnnounceFields, TheDryRunShowsTheHeadersAsTheRunWritesThem) {
    struct Case {
        const char* rule;  // announce.ctl's line for the area FILES
        const char* echoArea;
        const char* options;
        // Searched for as a piece of the output, so a case may stop early, after "Date    : " or
        // before it. The flags are shown as private, crash even when the rule gives them the other
        // way round.
        const char* shown;  // the headers, from the first line after "Message 1 of 1"
        const char* to;
        const char* from;
        const char* subject;
        // Compared without a mask, since the packet comes straight from the poster and no tosser
        // has added bits.
        unsigned attribute;
    } cases[] = {
        {"FILES ANNOUNCE to=\"Joe User\" from=\"File Robot\" subject=Hello", "announce", "",
         "Area    : ANNOUNCE\r\nFrom    : File Robot, 1:123/45.6\r\nTo      : Joe User\r\nSubject : Hello\r\n"
         "Date    : Sat 05 Jan 91 14:38\r\n",
         "Joe User", "File Robot", "Hello", 0},
        {"FILES NETMAIL", "announce", "",
         "Netmail : to 1:234/67\r\nFrom    : Joe Sysop, 1:123/45.6\r\nTo      : All\r\n"
         "Subject : New Files Received on Test BBS\r\nFlags   : private\r\nDate    : Sat 05 Jan 91 14:38\r\n",
         "All", "Joe Sysop", "New Files Received on Test BBS", 1},
        {"FILES NETMAIL address=2:250/10.3 to=Sysop flags=crash,private", "announce", "",
         "Netmail : to 2:250/10.3\r\nFrom    : Joe Sysop, 1:123/45.6\r\nTo      : Sysop\r\n"
         "Subject : New Files Received on Test BBS\r\nFlags   : private, crash\r\n",
         "Sysop", "Joe Sysop", "New Files Received on Test BBS", 3},
        {"FILES NETMAIL address=234/67.8 flags=", "announce", "--kludges",
         "Netmail : to 1:234/67.8\r\nFrom    : Joe Sysop, 1:123/45.6\r\nTo      : All\r\n"
         "Subject : New Files Received on Test BBS\r\nDate    : ",
         "All", "Joe Sysop", "New Files Received on Test BBS", 0},
        {"", "NETMAIL", "",
         "Netmail : to 1:234/67\r\nFrom    : Joe Sysop, 1:123/45.6\r\nTo      : All\r\n"
         "Subject : New Files Received on Test BBS\r\nDate    : ",
         "All", "Joe Sysop", "New Files Received on Test BBS", 0},
    };
    for (const Case& c : cases) {
        PosterNode node;
        PosterSetup setup;
        // A point address, so that the From line must show the point as well: 1:123/45.6.
        setup.originAddress = "1:123/45.6";
        setup.echoArea = c.echoArea;
        node.WriteConfig(setup);
        WriteFile(node.root() / "announce.ctl", std::string(c.rule) + "\r\n");
        node.AddTicket("1.tic", "files", "NEWS.ZIP", "Weekly news", 1);
        RunResult dry = node.Run(std::string(c.options) + " --dry-run");
        ASSERT_EQ(dry.exitCode, 0) << c.rule << "\n" << dry.output;
        // The dry run may leave no packet; one left here would also be found beside the next run's
        // and spoil the check of a single packet.
        EXPECT_TRUE(node.Packets().empty()) << c.rule;
        EXPECT_NE(dry.output.find(std::string("Message 1 of 1\r\n") + c.shown), std::string::npos) << c.rule << "\n"
                                                                                                   << dry.output;
        // This run still finds the ticket and its file, which shows that the dry run left them in
        // their place.
        ASSERT_EQ(node.Run(c.options).exitCode, 0) << c.rule;
        std::vector<PackedMessage> messages = PacketMessages(OnlyPacket(node));
        ASSERT_EQ(messages.size(), 1u) << c.rule;
        EXPECT_EQ(messages[0].to, c.to) << c.rule;
        EXPECT_EQ(messages[0].from, c.from) << c.rule;
        EXPECT_EQ(messages[0].subject, c.subject) << c.rule;
        EXPECT_EQ(messages[0].attribute, c.attribute) << c.rule;
    }
}
