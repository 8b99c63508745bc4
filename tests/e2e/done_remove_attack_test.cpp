// --remove where others may plant names: a received file is removed only
// when a name outside the ticket directory keeps it. A second name inside
// it (a plain one, or a hidden one of the form the run's clean-up of stale
// temporaries takes away), whoever made it, never makes the run remove
// the only copy: the pair is moved into the --done directory instead, also
// when the run is killed at any call of its moves and another finishes.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
// A name of a stale temporary's form (its process long gone) that the
// run's clean-up of the ticket directory removes.
const char* kPlanted = ".N.ZIP.999999999.abcdefgh.tmp";
const char* kOnly = "the only copy of N.ZIP";
const char* kMovedNotRemoved =
    "Ticket t.tic: N.ZIP moved, not removed: it has no other link outside the ticket directory";

// A ticket directory with N.ZIP, received by the node and stored nowhere
// else, its ticket t.tic, and a pair that the tic processor stored in
// files/ and handed over as a hard link.
struct Spool {
    PosterNode node;
    Spool() {
        for (const char* dir : {"done", "files"}) fs::create_directories(node.root() / dir);
        node.WriteConfig({});
        WriteFile(node.tic() / "N.ZIP", kOnly);
        WriteFile(node.tic() / "t.tic", "Area files\r\nOrigin 1:1/1\r\nFile N.ZIP\r\nDesc d\r\n");
        SetArrival(node.tic() / "t.tic", 1);
        WriteFile(files() / "S.ZIP", "stored S.ZIP");
        fs::create_hard_link(files() / "S.ZIP", node.tic() / "S.ZIP");
        WriteFile(node.tic() / "s.tic", "Area files\r\nOrigin 1:1/1\r\nFile S.ZIP\r\nDesc d\r\n");
        SetArrival(node.tic() / "s.tic", 2);
    }
    fs::path files() const { return node.root() / "files"; }
    fs::path done() const { return node.root() / "done"; }
    RunResult Run(const std::string& wrapper = "") const {
        return node.RunThrough(wrapper, "--remove --done " + ShellQuote(done().string()));
    }
};

// Every regular file under the node that holds these bytes.
std::vector<std::string> NamesHolding(const Spool& s, const std::string& bytes) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(s.node.root()))
        if (entry.is_regular_file() && !entry.is_symlink() && ReadFile(entry.path()) == bytes)
            names.push_back(fs::relative(entry.path(), s.node.root()).string());
    return names;
}

}  // namespace

TEST(DoneRemoveAttack, ASecondNameInTheTicketDirectoryNeverMakesTheOnlyCopyGo) {
    struct Case {
        const char* name;
        std::function<bool(const Spool&)> plant;  // false: cannot be made here
        bool needsRoot;
        bool removed;  // N.ZIP removed (kept in files/) rather than moved
    };
    const Case cases[] = {
        {"a hidden link of a stale temporary's form",
         [](const Spool& s) {
             fs::create_hard_link(s.node.tic() / "N.ZIP", s.node.tic() / kPlanted);
             return true;
         },
         false, false},
        {"the same link, made by another user in a shared sticky ticket directory",
         [](const Spool& s) {
             // What the node's group may write, another user may link.
             fs::permissions(s.node.tic() / "N.ZIP", fs::perms(0666));
             fs::permissions(s.node.tic(), fs::perms(01777));
             for (const fs::path& dir : {s.node.root(), s.node.root() / "fd"}) fs::permissions(dir, fs::perms(0755));
             std::string ln = std::string(kAsNobody) + " ln " + ShellQuote((s.node.tic() / "N.ZIP").string()) + " " +
                              ShellQuote((s.node.tic() / kPlanted).string());
             return RunIn(s.node.root(), ln).exitCode == 0;
         },
         true, false},
        {"a second plain name",
         [](const Spool& s) {
             fs::create_hard_link(s.node.tic() / "N.ZIP", s.node.tic() / "X.ZIP");
             return true;
         },
         false, false},
        {"a hidden link beside a stored copy outside",
         [](const Spool& s) {
             fs::create_hard_link(s.node.tic() / "N.ZIP", s.files() / "N.ZIP");
             fs::create_hard_link(s.node.tic() / "N.ZIP", s.node.tic() / kPlanted);
             return true;
         },
         false, true},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            skipped += std::string(" ") + c.name + " (not root, so no other user to make the link);";
            continue;
        }
        Spool s;
        ASSERT_TRUE(c.plant(s)) << c.name << ": the link could not be planted";
        RunResult run = s.Run();
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        // The bytes keep a name the sysop knows of, announced once.
        EXPECT_TRUE(fs::exists(c.removed ? s.files() / "N.ZIP" : s.done() / "N.ZIP")) << c.name << "\n" << run.output;
        EXPECT_FALSE(NamesHolding(s, kOnly).empty()) << c.name << ": N.ZIP has no name left\n" << run.output;
        EXPECT_EQ(HasLine(run.output, kMovedNotRemoved), !c.removed) << c.name << "\n" << run.output;
        EXPECT_EQ(Count(s.node.AllPackets(), "Filename    :  N.ZIP "), 1u) << c.name;
        EXPECT_FALSE(fs::exists(s.node.tic() / "t.tic")) << c.name;
        // The stored pair beside it is removed as ever.
        EXPECT_FALSE(fs::exists(s.node.tic() / "S.ZIP")) << c.name;
        EXPECT_EQ(ReadFile(s.files() / "S.ZIP"), "stored S.ZIP") << c.name;
        EXPECT_TRUE(HasLine(run.output, std::string("Removed from C:\\FD\\TIC\\: ") + (c.removed ? "2" : "1") +
                                            " ticket(s), " + (c.removed ? "2" : "1") + " received file(s)"))
            << c.name << "\n"
            << run.output;
    }
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}

namespace {

// The wrapper strace: LeakSanitizer (of a sanitizer build) cannot run
// under a tracer, so it is left out there.
std::string Strace(const std::string& options) {
    return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace " + options;
}

std::map<std::string, int> CallsOfACleanRun(const std::vector<std::string>& calls) {
    Spool s;
    fs::create_hard_link(s.node.tic() / "N.ZIP", s.node.tic() / kPlanted);
    const std::string set = CallList(calls);
    fs::path log = s.node.root() / "strace.log";
    EXPECT_EQ(s.Run(Strace("-o " + ShellQuote(log.string()) + " -e trace=" + set)).exitCode, 0);
    return CountCalls(log, calls);
}

}  // namespace

// Killed at each call that gives or takes a name, then run to completion:
// the only copy still has a name, and is announced once.
TEST(DoneRemoveAttack, ARunKilledAtAnyCallBesideAPlantedLinkLosesNothing) {
    if (!HaveTool("strace")) FAIL() << ToolMissing("strace", "strace");
    std::map<std::string, int> counts = CallsOfACleanRun({"rename", "renameat2", "unlink", "unlinkat"});
    ASSERT_FALSE(counts.empty()) << "no call to stop at";
    for (const auto& [call, count] : counts) {
        for (int when = 1; when <= count; ++when) {
            std::string label = call + " #" + std::to_string(when);
            Spool s;
            fs::create_hard_link(s.node.tic() / "N.ZIP", s.node.tic() / kPlanted);
            s.Run(Strace("-o /dev/null -e inject=" + call + ":signal=KILL:when=" + std::to_string(when)));
            RunResult completing = s.Run();
            ASSERT_EQ(completing.exitCode, 0) << label << "\n" << completing.output;
            EXPECT_EQ(NamesHolding(s, kOnly), (std::vector<std::string>{"done/N.ZIP"})) << label;
            EXPECT_EQ(Count(s.node.AllPackets(), "Filename    :  N.ZIP "), 1u) << label;
            EXPECT_EQ(ReadFile(s.files() / "S.ZIP"), "stored S.ZIP") << label;
            EXPECT_EQ(ListDirectory(s.node.tic()), (std::vector<std::string>{".quillox.lock"})) << label;
            if (HasFailure()) return;
        }
    }
}
