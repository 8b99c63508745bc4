// The node configurations that come with the package, as a sysop copies
// them: /var/spool/ftn made a scratch directory, then a dry run of the
// built poster on each. Every line of announce.ctl, nopost.ctl, the links
// file and the templates is read without a bad-line message, and each
// does what its comments say.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string kExamples = EXAMPLES_DIR;

// An example file with the node's spool directory put in.
void CopyExample(const std::string& example, const std::filesystem::path& to, const std::string& root) {
    std::string text = ReadFile(kExamples + "/" + example);
    ASSERT_FALSE(text.empty()) << example;
    for (std::size_t at; (at = text.find("/var/spool/ftn")) != std::string::npos;) text.replace(at, 14, root);
    WriteFile(to, text);
}

std::string Ticket(const std::string& area, const std::string& file, const std::string& from,
                   const std::string& password) {
    return "Area " + area + "\r\nOrigin 1:1/1\r\nFrom " + from + "\r\nFile " + file + "\r\nDesc The file " + file +
           "\r\nPw " + password + "\r\n";
}

}  // namespace

TEST(Examples, TheNodesFilesAreReadWithoutABadLineAndDoWhatTheySay) {
    struct Node {
        const char* name;
        const char* config;     // the node's quillox.cfg
        const char* ticketDir;  // line 2 of it
        bool links;             // its settings name the links file
    } nodes[] = {
        {"binkd, no tic processor", "binkd/quillox.cfg", "inb", true},
        {"husky, behind htick", "husky/quillox.cfg", "announce", false},
    };
    for (const Node& node : nodes)
        for (const char* shape : {"", "classic.tpl", "short.tpl", "table.tpl"}) {
            std::string name = std::string(node.name) + (*shape ? std::string(", ") + shape : std::string());
            TempDir dir;
            for (const char* sub : {"etc", "inb", "local", "log", "files", "announce", "announced"})
                std::filesystem::create_directories(dir / sub);
            CopyExample(node.config, dir / "etc/quillox.cfg", dir.str());
            for (const char* file : {"links", "announce.ctl", "nopost.ctl"})
                CopyExample(std::string("binkd/") + file, dir / "etc" / file, dir.str());
            const std::filesystem::path tic = dir / node.ticketDir;
            struct Pair {
                const char* ticket;
                const char* area;
                const char* file;
                const char* from;
            } pairs[] = {
                {"NL000001.TIC", "NODELIST", "NODELIST.Z51", "1:1/1"},  // NODE*: netmail
                {"ND000002.TIC", "NODEDIFF", "NODEDIFF.A51", "1:1/1"},  // NODEDIFF*: not announced
                {"UT000003.TIC", "UTILS", "TOOL.ZIP", "1:1/1"},         // *: ANNOUNCE
                {"TE000004.TIC", "TEST", "TEST.ZIP", "1:1/1"},          // nopost.ctl
                {"XX000005.TIC", "UTILS", "OTHER.ZIP", "1:1/9"},        // no link
            };
            int arrival = 0;
            for (const Pair& p : pairs) {
                WriteFile(tic / p.ticket, Ticket(p.area, p.file, p.from, "secret"));
                WriteFile(tic / p.file, std::string(100, 'f'));
                SetArrival(tic / p.ticket, ++arrival);
                SetArrival(tic / p.file, arrival);
            }
            std::string options = "-n --no-quiet";
            if (*shape) options += " --template " + ShellQuote(kExamples + "/templates/" + shape);
            if (!node.links) options += " --done " + ShellQuote((dir / "announced").string());
            RunResult run = RunIn(dir.path(), "env -u XDG_STATE_HOME HOME=" + ShellQuote(dir.str()) + " LC_ALL=C " +
                                                  QUILLOX_BIN + " " + options + " etc/quillox.cfg 2>err.txt");
            EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output << ReadFile(dir / "err.txt");
            EXPECT_EQ(ReadFile(dir / "err.txt"), "") << name;
            EXPECT_EQ(run.output.find("left out"), std::string::npos) << name << "\n" << run.output;
            // The messages the dry run shows: the nodelist by netmail, the
            // utilities in ANNOUNCE, nothing of the areas left out.
            std::size_t messages = run.output.find("Message 1 of 2\r\n");
            ASSERT_NE(messages, std::string::npos) << name << "\n" << run.output;
            std::string shown = run.output.substr(messages);
            std::size_t second = shown.find("Message 2 of 2\r\n");
            ASSERT_NE(second, std::string::npos) << name << "\n" << shown;
            std::string netmail = shown.substr(0, second), echo = shown.substr(second);
            EXPECT_NE(netmail.find("Netmail : to 1:1/2\r\n"), std::string::npos) << name << "\n" << netmail;
            EXPECT_NE(netmail.find("NODELIST.Z51"), std::string::npos) << name << "\n" << netmail;
            EXPECT_NE(echo.find("Area    : ANNOUNCE\r\n"), std::string::npos) << name << "\n" << echo;
            EXPECT_NE(echo.find("TOOL.ZIP"), std::string::npos) << name << "\n" << echo;
            for (const char* left : {"NODEDIFF.A51", "TEST.ZIP"})
                EXPECT_EQ(shown.find(left), std::string::npos) << name << ": " << left;
            // Only a node with a links file refuses the ticket of a node
            // that is no link.
            EXPECT_EQ(shown.find("OTHER.ZIP") == std::string::npos, node.links) << name << "\n" << shown;
            if (node.links) {
                EXPECT_NE(run.output.find("Ticket XX000005.TIC refused, not announced: its sender 1:1/9 is not a link"),
                          std::string::npos)
                    << name << "\n"
                    << run.output;
            }
        }
}

// The logrotate example as /etc/logrotate.d takes it: the log is renamed
// away, and the next run of the poster starts a new one.
TEST(Examples, LogrotateRotatesThePostersLogAndTheNextRunStartsANewOne) {
    // logrotate is in /usr/sbin, which an ordinary user's PATH leaves out.
    const std::string withSbin = "PATH=\"$PATH:/usr/local/sbin:/usr/sbin:/sbin\" ";
    ASSERT_EQ(RunIn("/", withSbin + "command -v logrotate >/dev/null").exitCode, 0)
        << ToolMissing("logrotate", "logrotate");
    PosterNode node;
    node.WriteConfig({});
    std::filesystem::create_directories(node.root() / "log");
    CopyExample("logrotate/quillox", node.root() / "logrotate.conf", node.root().string());
    const std::string log = ShellQuote((node.root() / "log/quillox.log").string());
    node.AddTicket("a.tic", "files", "A.ZIP", "first", 1);
    ASSERT_EQ(node.Run("-q --log " + log).exitCode, 0);
    RunResult rotated = RunIn(node.root(), withSbin + "logrotate -f -s state logrotate.conf 2>&1");
    ASSERT_EQ(rotated.exitCode, 0) << rotated.output;
    EXPECT_FALSE(std::filesystem::exists(node.root() / "log/quillox.log"));
    node.AddTicket("b.tic", "files", "B.ZIP", "second", 2);
    ASSERT_EQ(node.Run("-q --log " + log).exitCode, 0);
    std::string older = ReadFile(node.root() / "log/quillox.log.1"), newer = ReadFile(node.root() / "log/quillox.log");
    EXPECT_EQ(Count(older, " started, configuration "), 1u) << older;
    EXPECT_EQ(Count(newer, " started, configuration "), 1u) << newer;
    EXPECT_NE(newer.find("B.ZIP"), std::string::npos) << newer;
}
