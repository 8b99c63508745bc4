// Templates of the announcements (--template, the setting Template): the
// shipped classic template gives the packet the poster writes without one,
// the others shape the messages as they say, and a template in error ends
// the run before anything is written.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace testing_support;

namespace {

// Each test builds a throwaway node, runs the poster on it with a template, and checks the
// packets, the screen or the exit code. Tickets go in as CR LF text through AddTicket, with
// HtickNode giving several tests the same three. After the run Bodies cuts the message texts out
// of the joined packets, so that tests compare only what a template shapes. The configuration,
// tickets and template files must all be in place before Run starts the program.
const std::string kTemplates = std::string(EXAMPLES_DIR) + "/templates/";

// A ticket of today's processors, by keyword, with its received file when
// it has a size.
struct Ticket {
    std::string name, area, file, extra;  // extra: further lines, each ending in CR LF
    // An empty desc leaves the Desc line out of the ticket altogether, which differs from a Desc
    // with no text.
    std::string desc = "A file";
    int size = -1;  // -1: no received file, the size unknown
};

void AddTicket(PosterNode& node, const Ticket& t, int arrival) {
    std::string text = "Area " + t.area + "\r\nOrigin 2:5020/1\r\nFrom 2:5020/2\r\nFile " + t.file + "\r\n";
    if (!t.desc.empty()) text += "Desc " + t.desc + "\r\n";
    WriteFile(node.tic() / t.name, text + t.extra);
    // Returning here also skips the stamp on the ticket itself, so a ticket without a received
    // file keeps the time at which it was written.
    if (t.size < 0) return;
    WriteFile(node.tic() / t.file, std::string(static_cast<std::size_t>(t.size), 'x'));
    // Arrival counts seconds after 1700000000, so even the largest value used here, 150, stays on
    // the same day in UTC and the expected dates hold.
    SetArrival(node.tic() / t.file, arrival);  // 2023-11-14
    SetArrival(node.tic() / t.name, arrival);
}

// Hands back the node it was given, not a copy. Arrivals are numbered from 1 in list order, so two
// nodes filled from one list get the same stamps on their received files.
PosterNode& NodeWith(PosterNode& node, const std::vector<Ticket>& tickets, const PosterSetup& setup = {}) {
    node.WriteConfig(setup);
    int arrival = 0;
    for (const Ticket& t : tickets) AddTicket(node, t, ++arrival);
    return node;
}

}  // namespace

// Every road of today's text through the classic template: the same bytes.
TEST(Templates, ClassicGivesThePacketOfNoTemplate) {
    const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // UTF-8
    PosterSetup netmail;
    netmail.echoArea = "netmail";
    netmail.comment1 = "First comment";
    netmail.comment2 = "Second comment";
    std::vector<Ticket> many;
    // The fields go in the order of Ticket, so the LDesc line stands before the description. Sizes
    // run from 0 to 119, and 0 still creates an empty received file, unlike -1.
    for (int i = 0; i < 120; ++i)
        many.push_back({"t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP",
                        "LDesc more about " + std::to_string(i) + "\r\n", "file number " + std::to_string(i), i});
    struct Case {
        const char* what;
        std::vector<Ticket> tickets;
        std::string options;
        PosterSetup setup;
    } cases[] = {
        {"sizes known and unknown",
         {{"a.tic", "files", "NEWS.ZIP", "", "Weekly news", 12345}, {"b.tic", "files", "GONE.ZIP", ""}},
         "",
         {}},
        {"long names push the origin on",
         {{"a.tic", "files", std::string(40, 'n') + ".zip", "", "x", 7}, {"b.tic", "files", std::string(40, 'm'), ""}},
         "",
         {}},
        {"a long description", {{"a.tic", "files", "A.ZIP", "", std::string(300, 'd'), 1}}, "", {}},
        {"LDesc lines, with and without a Desc",
         {{"a.tic", "files", "A.ZIP", "LDesc first\r\nLDesc second\r\n", "Short", 3},
          {"b.tic", "files", "B.ZIP", "LDesc takes the place\r\nLDesc under it\r\n", "", 4},
          {"c.tic", "files", "C.ZIP", "", "", 5}},
         "",
         {}},
        {"two areas", {{"a.tic", "one", "A.ZIP", ""}, {"b.tic", "two", "B.ZIP", ""}}, "--kludges", {}},
        {"split parts", many, "--split 4 --kludges", {}},
        {"netmail", {{"a.tic", "files", "A.ZIP", "", "Not here", 2}}, "--kludges", netmail},
        {"UTF-8 messages", {{"a.tic", "files", "A.ZIP", "LDesc " + cyrillic + "\r\n", cyrillic, 9}}, "--kludges", {}},
        {"a code page", {{"a.tic", "files", "A.ZIP", "", cyrillic, 9}}, "--charset CP866", {}},
    };
    for (const Case& c : cases) {
        // Two nodes with equal contents, because a second run in one inbound would add its packets
        // to those of the first.
        PosterNode plain, classic;
        NodeWith(plain, c.tickets, c.setup);
        NodeWith(classic, c.tickets, c.setup);
        RunResult without = plain.Run(c.options);
        RunResult with = classic.Run(c.options + " --template " + kTemplates + "classic.tpl");
        ASSERT_EQ(without.exitCode, 0) << c.what << "\n" << without.output;
        ASSERT_EQ(with.exitCode, 0) << c.what << "\n" << with.output;
        // Without this check two runs that wrote nothing would compare equal and pass.
        ASSERT_FALSE(plain.AllPackets().empty()) << c.what;
        EXPECT_EQ(classic.AllPackets(), plain.AllPackets()) << c.what;
    }
}

namespace {

// The text of each message between its AREA line and its tear line.
std::vector<std::string> Bodies(const std::string& packet) {
    std::vector<std::string> bodies;
    const std::string area = "AREA: ANNOUNCE\r\n";
    // The search resumes behind the AREA line just found, so each message is taken once. Messages
    // without that exact line, such as netmail, yield no body.
    for (std::size_t at = packet.find(area); at != std::string::npos; at = packet.find(area, at)) {
        at += area.size();
        // The body keeps the line end in front of the tear line. If no tear line follows, the
        // length comes out huge and substr stops at the end of the packet.
        bodies.push_back(packet.substr(at, packet.find("--- Quillox V1.3", at) - at));
    }
    return bodies;
}

// Tickets as htick writes them: LDesc lines, an Areadesc, a Crc; the
// configuration's AREA line for the second area, a file not there.
PosterNode& HtickNode(PosterNode& node, const std::string& settings = "") {
    // WriteConfig must come first, since the next step reads quillox.cfg back and writes it again
    // with lines added. Extra settings need their own CR LF.
    node.WriteConfig({});
    WriteFile(node.root() / "quillox.cfg",
              ReadFile(node.root() / "quillox.cfg") + "AREA NodeDiff Nodelist differences\r\n" + settings);
    AddTicket(
        node,
        {"a.tic", "files", "NEWS.ZIP",
         "Areadesc Files of every kind\r\nLDesc Issue 12 of the weekly\r\nLDesc news letter\r\n", "Weekly news", 1234},
        1);
    AddTicket(node, {"b.tic", "files", "TOOLS.ARJ", "", "Tools", 100}, 2);
    // The ticket says nodediff and the configuration NodeDiff; the tests expect the description
    // all the same, so the names have to match regardless of case. With no received file, this
    // ticket has no size and no date to show.
    AddTicket(node, {"c.tic", "nodediff", "NODEDIFF.A12", "Crc 1a2b3c4d\r\n", "Nodelist diff"}, 3);
    return node;
}

}  // namespace

TEST(Templates, TableAndShortOnHticksTickets) {
    // The rule is 79 wide. Descriptions start after 39 columns: name and size fill 27, then a
    // space, the 10 of the date and another space. Continuation lines are indented by the same 39.
    const std::string rule(79, '-');
    struct Case {
        const char* name;
        std::vector<std::string> bodies;
    } cases[] = {
        {"table.tpl",
         {"\r\nArea FILES           Files of every kind\r\n" + rule +
              "\r\n"
              "NEWS.ZIP               1234 2023-11-14 Weekly news\r\n" +
              std::string(39, ' ') + "Issue 12 of the weekly\r\n" + std::string(39, ' ') +
              "news letter\r\n"
              "TOOLS.ARJ               100 2023-11-14 Tools\r\n" +
              rule + "\r\n2 files, 1334 bytes\r\n\r\n",
          "\r\nArea NODEDIFF        Nodelist differences\r\n" + rule +
              "\r\n"
              "NODEDIFF.A12                           Nodelist diff\r\n" +
              rule + "\r\n1 files, 0 bytes\r\n\r\n"}},
        {"short.tpl",
         {"\r\nNew files in FILES\r\n\r\nNEWS.ZIP         Weekly news\r\nTOOLS.ARJ        Tools\r\n\r\n",
          "\r\nNew files in NODEDIFF\r\n\r\nNODEDIFF.A12     Nodelist diff\r\n\r\n"}},
    };
    for (const Case& c : cases) {
        PosterNode node;
        RunResult run = HtickNode(node).Run("--template " + kTemplates + c.name);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        // Comparing whole vectors also fixes the number of messages and their order, FILES before
        // NODEDIFF. The total of 1334 is 1234 + 100; the file that is not there counts as a file
        // but adds 0 bytes.
        EXPECT_EQ(Bodies(node.AllPackets()), c.bodies) << c.name;
        // The screen's lines stay the poster's own.
        EXPECT_NE(run.output.find("Filename    :  NEWS.ZIP  (1234 Bytes)"), std::string::npos) << run.output;
    }
}

// The values a template can give, with widths, alignment and the wrap.
TEST(Templates, EveryValueWithWidthsAndTheWrap) {
    PosterNode node;
    HtickNode(node);
    // Doubled braces stand for literal ones, so {{{ldesc}}} prints the value inside a pair of
    // braces. That line is repeated for each LDesc line and vanishes for a ticket that has none,
    // as TOOLS.ARJ shows.
    WriteFile(node.root() / "all.tpl",
              "[head]\n<{bbs}> {runcount} files, {runtotal} bytes\n[area]\n{area:10}|{areadesc}|{count:>3}|{total}\n"
              "[file wrap]\n{file}|{size}|{bytes}|{desc}|{origin}|{receivedfrom}|{date}|{crc}|\n"
              "  {{{ldesc}}}\n[foot]\n=\n");
    RunResult run = node.Run("--template all.tpl");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The run's values stay at 3 files and 1334 bytes in both messages, while count and total are
    // the area's own. Width 10 pads FILES on the right, >3 pads the count on the left, and the Crc
    // comes out in capitals.
    std::vector<std::string> expected = {
        "<Test BBS> 3 files, 1334 bytes\r\n"
        "FILES     |Files of every kind|  2|1334\r\n"
        "NEWS.ZIP|1234|(1234 Bytes)|Weekly news|2:5020/1|2:5020/2|2023-11-14||\r\n"
        "  {Issue 12 of the weekly}\r\n  {news letter}\r\n"
        "TOOLS.ARJ|100|(100 Bytes)|Tools|2:5020/1|2:5020/2|2023-11-14||\r\n=\r\n",
        "<Test BBS> 3 files, 1334 bytes\r\n"
        "NODEDIFF  |Nodelist differences|  1|0\r\n"
        "NODEDIFF.A12|||Nodelist diff|2:5020/1|2:5020/2||1A2B3C4D|\r\n=\r\n"};
    EXPECT_EQ(Bodies(node.AllPackets()), expected);
}

TEST(Templates, ALongDescriptionWrapsUnderItselfInTheTable) {
    PosterNode node;
    node.WriteConfig({});
    // The words up to "eight" take 39 columns, which with the indent of 39 makes 78. Adding "nine"
    // would reach 83, past the 79 of the rule, so the line breaks there.
    const std::string words = "one two three four five six seven eight nine ten eleven twelve";
    AddTicket(node, {"a.tic", "files", "A.ZIP", "", words + " " + std::string(50, 'w') + " end", 5}, 1);
    ASSERT_EQ(node.Run("--template " + kTemplates + "table.tpl").exitCode, 0);
    std::vector<std::string> bodies = Bodies(node.AllPackets());
    ASSERT_EQ(bodies.size(), 1u);
    const std::string indent(39, ' ');
    // The 50 letters reach column 89 even on a line of their own. A word too long for the line is
    // expected to stay whole, with "end" moved below it.
    EXPECT_NE(
        bodies[0].find("A.ZIP                     5 2023-11-14 one two three four five six seven eight\r\n" + indent +
                       "nine ten eleven twelve\r\n" + indent + std::string(50, 'w') + "\r\n" + indent + "end\r\n"),
        std::string::npos)
        << bodies[0];
}

// A template in error ends the run before anything is written: exit 13,
// the file, line and column on standard error, no packet.
TEST(Templates, AProblemEndsTheRunBeforeAnythingIsWritten) {
    struct Case {
        const char* text;  // nullptr: no such file
        // Matched as a part of standard error, so the text may stop early. Columns count from 1
        // and include control bytes: in the fourth case the escape sequence takes 5 and the space
        // 1, which puts the brace at 7.
        const char* said;
    } cases[] = {
        {"[head]\n[file]\n{file} {nosuch}\n[foot]\n", "bad.tpl line 3 column 8: unknown name {nosuch}"},
        {"[head]\n[file]\n{file\n[foot]\n", "bad.tpl line 3 column 1: an unclosed brace"},
        {"[head]\n[file]\n{file}\n", "bad.tpl line 3 column 1: no [foot] section"},
        {"[head]\n[file]\n\x1b[31m {x}\n[foot]\n", "bad.tpl line 3 column 7: unknown name {x}"},
        {nullptr, "bad.tpl cannot be read (DOS error 2"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("a.tic", "files", "A.ZIP", "x", 1);
        if (c.text != nullptr) WriteFile(node.root() / "bad.tpl", c.text);
        // The redirection takes standard error out of run.output, so the message has to be read
        // from err.txt.
        RunResult run = node.Run("--template bad.tpl --log run.log 2>err.txt");
        const std::string error = ReadFile(node.root() / "err.txt");
        EXPECT_EQ(run.exitCode, 13) << c.said;
        EXPECT_NE(error.find("quillox: the template " + std::string(c.said)), std::string::npos) << c.said << "\n"
                                                                                                 << error;
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << "no control byte reaches the terminal";
        EXPECT_TRUE(node.Packets().empty()) << c.said;
        // A log was asked for, so its absence shows that the template is checked before the log is
        // opened.
        EXPECT_FALSE(std::filesystem::exists(node.root() / "run.log")) << c.said;
        EXPECT_TRUE(std::filesystem::exists(node.tic() / "a.tic")) << c.said;
    }
}

// The setting Template, its relative name from the configuration's
// directory; the option wins over it; the dry run shows the template's
// message.
TEST(Templates, TheSettingTheOptionOverItAndTheDryRun) {
    PosterNode node;
    HtickNode(node, "Template short.tpl\r\n");
    std::filesystem::copy_file(kTemplates + "short.tpl", node.root() / "short.tpl");
    ASSERT_EQ(node.Run().exitCode, 0);
    EXPECT_NE(node.AllPackets().find("\r\nNew files in FILES\r\n"), std::string::npos);
    // Packets of the first run would otherwise still be in AllPackets, and the search for "New
    // files in" below would find them. The tickets are not added again: the second run announces
    // the same ones.
    for (const std::string& packet : node.Packets()) std::filesystem::remove(node.inbound() / packet);
    ASSERT_EQ(node.Run("--template " + kTemplates + "table.tpl").exitCode, 0);
    std::string packet = node.AllPackets();
    EXPECT_EQ(packet.find("New files in"), std::string::npos);
    EXPECT_NE(packet.find("\r\n2 files, 1334 bytes\r\n"), std::string::npos);
    // No option this time, so the setting applies again and the screen shows the short form, not
    // the table of the run before.
    RunResult dry = node.Run("--dry-run");
    ASSERT_EQ(dry.exitCode, 0);
    EXPECT_NE(dry.output.find("New files in FILES\r\n\r\nNEWS.ZIP         Weekly news\r\nTOOLS.ARJ        Tools\r\n"),
              std::string::npos)
        << dry.output;
}

// With --split each part counts its own files and bytes, and the parts
// keep within the limit as the template makes them.
TEST(Templates, APartCountsItsOwnFiles) {
    PosterNode node;
    node.WriteConfig({});
    for (int i = 0; i < 150; ++i)
        AddTicket(node, {"t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP", "", "file", 10},
                  i + 1);
    ASSERT_EQ(node.Run("--split 4 --template " + kTemplates + "table.tpl").exitCode, 0);
    std::vector<std::string> bodies = Bodies(node.AllPackets());
    // With a single part the checks below would say nothing about splitting.
    ASSERT_GT(bodies.size(), 1u);
    std::size_t files = 0;
    for (const std::string& body : bodies) {
        std::size_t lines = 0;
        // The space after .ZIP matches the file column, and the description "file" cannot add a
        // match, so this counts one per announced file.
        for (std::size_t at = body.find(".ZIP "); at != std::string::npos; at = body.find(".ZIP ", at + 1)) ++lines;
        // The leading line end anchors the number: without it "2 files" would also be found inside
        // "12 files". At 10 bytes a file, a part with 12 must say 120 bytes.
        EXPECT_NE(body.find("\r\n" + std::to_string(lines) + " files, " + std::to_string(lines * 10) + " bytes\r\n"),
                  std::string::npos)
            << body;
        EXPECT_LE(body.size(), 4u * 1024u);
        files += lines;
    }
    // The sum shows a file that was lost or announced twice between two parts, which the check of
    // each part alone would miss.
    EXPECT_EQ(files, 150u);
}
