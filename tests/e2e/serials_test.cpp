// The MSGID serials of one node never repeat, whichever users post for it
// and whichever sequence files they keep: each kind of file has a lane of
// its own in the low bits, and a lost file starts again from the clock.
#include "tests/e2e/poster_node.h"
#include "tests/e2e/serial_lanes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

constexpr unsigned kNobody = 65534;

// Every MSGID serial in the packets of the inbound.
std::vector<std::uint32_t> SerialsInInbound(const PosterNode& node) {
    std::vector<std::uint32_t> serials;
    const std::string kludge = "\x01MSGID: ";
    for (const std::string& packet : node.Packets()) {
        std::string bytes = ReadFile(node.inbound() / packet);
        for (std::size_t at = bytes.find(kludge); at != std::string::npos; at = bytes.find(kludge, at + 1)) {
            std::string line = bytes.substr(at, bytes.find('\r', at) - at);
            serials.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16)));
        }
    }
    return serials;
}

// A node of two areas (two messages a run) that every user may read and
// post into.
void MakeNode(PosterNode& node) {
    PosterSetup setup;
    setup.originAddress = "2:250/10";
    setup.destAddress = "2:250/1";
    node.WriteConfig(setup);
    node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
    node.AddTicket("2.tic", "utils", "B.ZIP", "b", 2);
    for (const std::filesystem::path& dir : {node.root(), node.root() / "fd", node.tic()}) chmod(dir.c_str(), 0755);
    chmod(node.inbound().c_str(), 0777);
}

// One user posting for the node: a home of its own (its state directory
// is under it), as nobody through setpriv, with --sequence or without.
struct Poster {
    bool asNobody;
    bool shared;  // --sequence shared.seq
};

std::string PosterCommand(const PosterNode& node, const Poster& p, int number) {
    std::filesystem::path home = node.root() / ("home" + std::to_string(number));
    std::filesystem::create_directories(home);
    if (p.asNobody) {
        EXPECT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
    }
    return "HOME=" + ShellQuote(home.string()) + " " +
           (p.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") + QUILLOX_BIN + " --kludges " +
           (p.shared ? "--sequence " + ShellQuote((node.root() / "shared.seq").string()) : "") +
           " >/dev/null || echo FAILED";
}

unsigned LaneOf(const Poster& p) {
    return p.shared ? SharedSerialLane : OwnSerialLane(p.asNobody ? kNobody : geteuid());
}

}  // namespace

// Two users post for one address in the same second, in turn and at once.
TEST(Serials, TheUsersOfOneNodeNeverRepeatASerial) {
    struct Case {
        const char* name;
        Poster first, second;
    } cases[] = {
        {"root and nobody, each with a state file of its own", {false, false}, {true, false}},
        {"root with a shared --sequence file, nobody with its own", {false, true}, {true, false}},
        {"one user with a shared --sequence file and with its own", {false, true}, {false, false}},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if ((c.first.asNobody || c.second.asNobody) && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        MakeNode(node);
        std::string first = PosterCommand(node, c.first, 1), second = PosterCommand(node, c.second, 2);
        std::string script;
        for (int round = 0; round < 4; ++round) script += first + "; " + second + "; ";
        for (int round = 0; round < 4; ++round) script += "{ " + first + "; } & { " + second + "; } & wait; ";
        RunResult run = node.RunScript(script);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        ASSERT_EQ(run.output.find("FAILED"), std::string::npos) << c.name << "\n" << run.output;

        std::vector<std::uint32_t> serials = SerialsInInbound(node);
        EXPECT_EQ(serials.size(), 32u) << c.name;
        EXPECT_EQ(std::set<std::uint32_t>(serials.begin(), serials.end()).size(), serials.size())
            << c.name << ": a serial repeats";
        // Each user's serials lie in the lane the README gives it.
        std::map<unsigned, int> lanes;
        for (std::uint32_t serial : serials) ++lanes[serial % 64];
        EXPECT_EQ(lanes, (std::map<unsigned, int>{{LaneOf(c.first), 16}, {LaneOf(c.second), 16}})) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "another user needs root:" << skipped;
}

// A file of serials lost between runs: the next run starts again from the
// clock, above every serial the file had given (runs ten minutes apart).
TEST(Serials, AFileRemovedBetweenRunsBringsNoSerialBack) {
    struct Case {
        const char* name;
        const char* options;
        const char* removed;  // relative to the node
    } cases[] = {
        {"the state file", "", ".local/state/quillox/quillox.seq"},
        {"the state directory", "", ".local"},
        {"the file of --sequence", "--sequence shared.seq", "shared.seq"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        MakeNode(node);
        for (const char* moment :
             {"1991-01-05 14:37:09", "1991-01-05 14:47:09", "1991-01-05 14:57:09", "1991-01-05 15:07:09"}) {
            RunResult run = node.Run(std::string("--kludges ") + c.options, moment);
            ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
            ASSERT_TRUE(std::filesystem::exists(node.root() / c.removed)) << c.name;
            std::filesystem::remove_all(node.root() / c.removed);
        }
        std::vector<std::uint32_t> serials = SerialsInInbound(node);
        EXPECT_EQ(serials.size(), 8u) << c.name;
        EXPECT_EQ(std::set<std::uint32_t>(serials.begin(), serials.end()).size(), serials.size())
            << c.name << ": a serial repeats";
    }
}
