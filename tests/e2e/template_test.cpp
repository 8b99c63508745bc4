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

const std::string kTemplates = std::string(EXAMPLES_DIR) + "/templates/";

// A ticket of today's processors, by keyword, with its received file when
// it has a size.
struct Ticket {
    std::string name, area, file, extra;  // extra: further lines, each ending in CR LF
    std::string desc = "A file";
    int size = -1;  // -1: no received file, the size unknown
};

void AddTicket(PosterNode& node, const Ticket& t, int arrival) {
    std::string text = "Area " + t.area + "\r\nOrigin 2:5020/1\r\nFrom 2:5020/2\r\nFile " + t.file + "\r\n";
    if (!t.desc.empty()) text += "Desc " + t.desc + "\r\n";
    WriteFile(node.tic() / t.name, text + t.extra);
    if (t.size >= 0) WriteFile(node.tic() / t.file, std::string(static_cast<std::size_t>(t.size), 'x'));
    SetArrival(node.tic() / t.name, arrival);
}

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
        PosterNode plain, classic;
        NodeWith(plain, c.tickets, c.setup);
        NodeWith(classic, c.tickets, c.setup);
        RunResult without = plain.Run(c.options);
        RunResult with = classic.Run(c.options + " --template " + kTemplates + "classic.tpl");
        ASSERT_EQ(without.exitCode, 0) << c.what << "\n" << without.output;
        ASSERT_EQ(with.exitCode, 0) << c.what << "\n" << with.output;
        ASSERT_FALSE(plain.AllPackets().empty()) << c.what;
        EXPECT_EQ(classic.AllPackets(), plain.AllPackets()) << c.what;
    }
}
