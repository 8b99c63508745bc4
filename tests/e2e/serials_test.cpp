// The MSGID serials of one node never repeat, whichever users post for it
// and whichever sequence files they keep: each kind of file has a lane of
// its own in the low bits, and a lost file starts again from the clock.
#include "tests/e2e/poster_node.h"
#include "tests/e2e/serial_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
// post into; with another user, the inbound is that user's and its group's,
// which may write it.
void MakeNode(PosterNode& node, int otherUser = -1) {
    PosterSetup setup;
    setup.originAddress = "2:250/10";
    setup.destAddress = "2:250/1";
    node.WriteConfig(setup);
    node.AddTicket("1.tic", "files", "A.ZIP", "a", 1);
    node.AddTicket("2.tic", "utils", "B.ZIP", "b", 2);
    for (const std::filesystem::path& dir : {node.root(), node.root() / "fd", node.tic()}) chmod(dir.c_str(), 0755);
    chmod(node.inbound().c_str(), 0777);
    if (otherUser >= 0) {
        EXPECT_EQ(chown(node.inbound().c_str(), otherUser, otherUser), 0);
        chmod(node.inbound().c_str(), 0770);
    }
}

// One user posting for the node: a home of its own (its state directory
// is under it), as another user through setpriv, with --sequence or without.
struct Poster {
    int uid;               // -1: the running user
    const char* sequence;  // --sequence FILE under the node, or none
};

std::string PosterCommand(const PosterNode& node, const Poster& p, int number) {
    std::filesystem::path home = node.root() / ("home" + std::to_string(number));
    std::filesystem::create_directories(home);
    std::string asUser;
    if (p.uid >= 0) {
        EXPECT_EQ(chown(home.c_str(), p.uid, p.uid), 0);
        asUser = "setpriv --reuid=" + std::to_string(p.uid) + " --regid=" + std::to_string(p.uid) + " --clear-groups ";
    }
    // The guard only ends a run that waits on a lock.
    return "HOME=" + ShellQuote(home.string()) + " timeout 30 " + asUser + QUILLOX_BIN + " --kludges " +
           (p.sequence ? "--sequence " + ShellQuote((node.root() / p.sequence).string()) : "") +
           " >/dev/null || echo FAILED";
}

unsigned LaneOf(const Poster& p) {
    return p.sequence ? SharedSerialLane : OwnSerialLane(p.uid >= 0 ? p.uid : geteuid());
}

std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

}  // namespace

// Two users, or one user with two state files, post for one address into
// one inbound in the same second, in turn and at once. Runs whose lanes
// differ never meet; those whose lanes are one (uids 63 apart, one user's
// two homes) keep apart above the inbound's floor, which ends at the
// highest serial of all.
TEST(Serials, TheUsersOfOneNodeNeverRepeatASerial) {
    struct Case {
        const char* name;
        Poster first, second;
    } cases[] = {
        {"root and nobody, each with a state file of its own", {-1, nullptr}, {kNobody, nullptr}},
        {"root with a shared --sequence file, nobody with its own", {-1, "shared.seq"}, {kNobody, nullptr}},
        {"one user with a shared --sequence file and with its own", {-1, "shared.seq"}, {-1, nullptr}},
        {"one user with two state files (two homes)", {-1, nullptr}, {-1, nullptr}},
        {"root and uid 63, in one lane", {-1, nullptr}, {63, nullptr}},
        // quillox.seq in the inbound has the floor's lock: held once.
        {"two --sequence files, one of them the inbound's quillox.seq", {-1, "fd/in/quillox.seq"}, {-1, "b.seq"}},
    };
    std::string skipped;
    for (const Case& c : cases) {
        int other = c.first.uid >= 0 ? c.first.uid : c.second.uid;
        if (other >= 0 && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        MakeNode(node, other);
        std::string first = PosterCommand(node, c.first, 1), second = PosterCommand(node, c.second, 2);
        std::string script;
        for (int round = 0; round < 4; ++round) script += first + "; " + second + "; ";
        for (int round = 0; round < 4; ++round) script += "{ " + first + "; } & { " + second + "; } & wait; ";
        RunResult run = node.RunScript(script);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        ASSERT_EQ(run.output.find("FAILED"), std::string::npos) << c.name << "\n" << run.output;

        std::vector<std::uint32_t> serials = SerialsInInbound(node);
        ASSERT_EQ(serials.size(), 32u) << c.name;
        EXPECT_EQ(std::set<std::uint32_t>(serials.begin(), serials.end()).size(), serials.size())
            << c.name << ": a serial repeats";
        // Each user's serials lie in the lane the README gives it.
        std::map<unsigned, int> lanes, expected;
        for (std::uint32_t serial : serials) ++lanes[serial % 64];
        expected[LaneOf(c.first)] += 16;
        expected[LaneOf(c.second)] += 16;
        EXPECT_EQ(lanes, expected) << c.name;
        EXPECT_EQ(ReadFile(node.inbound() / ".quillox.seq"),
                  Hex8(*std::max_element(serials.begin(), serials.end())) + "\r\n")
            << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "another user needs root:" << skipped;
}

// The inbound's floor and its lock: made by the first run (a dry run makes
// neither), 0660 and the inbound's group where that group may write the
// inbound, whatever the umask; 0600 and the user's group where only its
// owner may.
TEST(Serials, TheInboundsFloorIsSharedByTheGroupThatMayWriteTheInbound) {
    // Another group than the running user's when root may give one.
    const gid_t group = geteuid() == 0 ? 63 : getegid();
    struct Case {
        const char* name;
        unsigned inbound;
        unsigned made;
    } cases[] = {
        {"an inbound its group may write", 0775, 0660},
        {"an inbound only its owner may write", 0755, 0600},
    };
    for (const Case& c : cases) {
        PosterNode node;
        MakeNode(node);
        ASSERT_EQ(chown(node.inbound().c_str(), static_cast<uid_t>(-1), group), 0) << c.name;
        chmod(node.inbound().c_str(), c.inbound);
        RunResult dry = node.Run("--dry-run --kludges");
        ASSERT_EQ(dry.exitCode, 0) << c.name << "\n" << dry.output;
        EXPECT_TRUE(ListDirectory(node.inbound()).empty()) << c.name << ": the dry run made a file";
        RunResult run = node.RunScript("umask 022; " + std::string(QUILLOX_BIN) + " --kludges");
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        for (const char* made : {".quillox.seq", ".quillox.seq.lock"}) {
            struct stat st {};
            ASSERT_EQ(lstat((node.inbound() / made).c_str(), &st), 0) << c.name << ": " << made;
            EXPECT_EQ(st.st_mode & 07777, c.made) << c.name << ": " << made;
            // Only the group that shares it is given it.
            EXPECT_EQ(st.st_gid, c.made == 0660 ? group : getegid()) << c.name << ": " << made;
        }
        std::vector<std::uint32_t> serials = SerialsInInbound(node);
        ASSERT_EQ(serials.size(), 2u) << c.name;
        EXPECT_EQ(ReadFile(node.inbound() / ".quillox.seq"), Hex8(serials[1]) + "\r\n") << c.name;
    }
}

// A floor there that this user may not write (root's own, for another
// user; one made read-only, for its owner): the run goes on in its own
// lane, below the floor's serial, leaves the floor as it was, and says so
// once; the dry run says the same.
TEST(Serials, AnInboundsFloorTheUserMayNotWriteIsDoneWithoutAndSaidOnce) {
    PosterNode node;
    MakeNode(node);
    const std::filesystem::path floor = node.inbound() / ".quillox.seq";
    WriteFile(floor, "7fffff00\r\n");
    chmod(floor.c_str(), geteuid() == 0 ? 0600 : 0400);
    Poster poster{geteuid() == 0 ? static_cast<int>(kNobody) : -1, nullptr};
    std::string command = PosterCommand(node, poster, 1);
    command = command.substr(0, command.find(" >/dev/null"));
    const std::string said = "The MSGID serials are kept without the node-wide floor: the sequence file " +
                             floor.string() + " cannot be opened (access denied)";
    for (const char* dryRun : {"--dry-run", ""}) {
        RunResult run = node.RunScript(command + " " + dryRun);
        ASSERT_EQ(run.exitCode, 0) << dryRun << "\n" << run.output;
        std::vector<std::string> lines = SplitCrLf(run.output);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << dryRun << "\n" << run.output;
    }
    std::vector<std::uint32_t> serials = SerialsInInbound(node);
    ASSERT_EQ(serials.size(), 2u);
    for (std::uint32_t serial : serials) {
        EXPECT_LT(serial, 0x7fffff00u);
        EXPECT_EQ(serial % 64, LaneOf(poster));
    }
    EXPECT_EQ(ReadFile(floor), "7fffff00\r\n");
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
