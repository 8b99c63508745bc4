// Runs with --done killed at every moment that matters, then a run to
// completion: every file is announced in exactly one packet, no ticket is
// parted from its file, and no temporary file stays, on one file system and
// with the --done directory on another. Between the runs, runs for a second
// ticket directory on the same inbound (with and without --done) clean up
// what they take for their own; the runs that finish a killed run's moves
// are killed too. The kills come from strace's fault injection (a signal at
// the k-th call of one system call, each k in turn) and at random calls.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <random>
#include <sstream>

using namespace testing_support;

namespace {

constexpr int kPairs = 6;

std::string FileName(int i) { return "F" + std::to_string(i) + ".ZIP"; }
std::string FileText(int i) { return "the file number " + std::to_string(i); }

// A node with six pairs to announce (one ticket name and one file name
// already taken in the --done directory), an excluded pair and an empty
// ticket, and the --done directory on a small file system of its own when
// asked (nullopt when none can be had). A second ticket directory, tic2,
// shares the inbound (other.cfg).
struct KillNode {
    PosterNode node;
    std::optional<SmallFileSystem> other;
    std::string doneDir;

    // On a file system without the rename that never replaces (a shim
    // makes that rename fail), when asked: names are then given by links.
    bool noReplaceRename = false;

    explicit KillNode(bool otherFileSystem, bool withoutNoReplaceRename = false)
        : noReplaceRename(withoutNoReplaceRename) {
        doneDir = (node.root() / "done").string();
        std::filesystem::create_directories(doneDir);
        if (otherFileSystem) other.emplace(node.root() / "done", "8m");
        node.WriteConfig({});
        PosterSetup second;
        second.ticDir = "C:\\FD\\TIC2\\";
        node.WriteConfig(second, "other.cfg");
        std::filesystem::create_directories(node.root() / "fd/tic2");
        std::filesystem::create_directories(node.root() / "done2");
        WriteFile(node.root() / "fd/tic2/g.tic", "Area other\r\nOrigin 1:1/1\r\nFile G.ZIP\r\nDesc g\r\n");
        WriteFile(node.root() / "fd/tic2/G.ZIP", "g");
        WriteFile(node.root() / "nopost.ctl", "HIDDEN\r\n");
        for (int i = 1; i <= kPairs; ++i) {
            node.AddTicket("t" + std::to_string(i) + ".tic", "files", FileName(i), "d", i);
            WriteFile(node.tic() / FileName(i), FileText(i));
        }
        node.AddTicket("x.tic", "hidden", "X.ZIP", "excluded", 10);
        WriteFile(node.tic() / "X.ZIP", "x");
        WriteFile(node.tic() / "empty.tic", "");
        SetArrival(node.tic() / "empty.tic", 11);
        WriteFile(node.root() / "done/t1.tic", "Area files\r\nFile F2.ZIP\r\n");
        WriteFile(node.root() / "done/F2.ZIP", "an older F2");
    }
    bool usable() const { return !other || other->mounted(); }

    // The wrapper strace: LeakSanitizer (of a sanitizer build) cannot run
    // under a tracer, so it is left out there.
    static std::string Strace(const std::string& options) {
        return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace " + options;
    }

    RunResult Run(const std::string& wrapper = "") const {
        // The shim beside the fixed clock, not instead of it.
        std::string shim = noReplaceRename
                               ? "env NO_NOREPLACE=1 LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)) + " "
                               : "";
        // Standard error too, so that a run that fails says why in the test's
        // message (a shell or the loader that cannot start it, the program).
        return node.RunThrough(shim + wrapper, "--done " + ShellQuote(doneDir) + " 2>&1");
    }

    // The runs of the second ticket directory: without --done (its ticket
    // stays, announced each time), then with it.
    void RunTheOtherTicketDirectory() const {
        RunResult plain = node.Run("other.cfg 2>&1");
        EXPECT_EQ(plain.exitCode, 0) << plain.output;
        RunResult done = node.Run("--done " + ShellQuote((node.root() / "done2").string()) + " other.cfg 2>&1");
        EXPECT_EQ(done.exitCode, 0) << done.output;
    }

    bool HasRecord() const { return std::filesystem::exists(node.tic() / ".quillox.moves"); }
};

std::vector<std::string> TemporaryEntries(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const std::string& entry : ListDirectory(dir))
        if (entry.ends_with(".tmp") || entry.ends_with(".owed") || entry == ".quillox.moves") found.push_back(entry);
    return found;
}

// The file a ticket names, by its File line.
std::string NamedFile(const std::string& ticket) {
    for (const std::string& line : SplitCrLf(ticket))
        if (line.starts_with("File ")) return line.substr(5);
    return {};
}

// After the completing run: each file announced once, every pair in the
// --done directory whole, nothing left behind.
void ExpectExactlyOnceAndWhole(const KillNode& k, const std::string& label) {
    std::string all;
    for (const std::string& packet : k.node.Packets()) all += ReadFile(k.node.inbound() / packet);
    for (int i = 1; i <= kPairs; ++i)
        EXPECT_EQ(Count(all, "Filename    :  " + FileName(i) + " "), 1u) << label << ": " << FileName(i);
    EXPECT_EQ(Count(all, "X.ZIP"), 0u) << label;
    EXPECT_EQ(ListDirectory(k.node.tic()), (std::vector<std::string>{".quillox.lock"})) << label;
    EXPECT_EQ(ListDirectory(k.node.root() / "fd/tic2"), (std::vector<std::string>{".quillox.lock"})) << label;
    std::filesystem::path done = k.doneDir;
    for (int i = 1; i <= kPairs; ++i) EXPECT_EQ(ReadFile(done / FileName(i)), FileText(i)) << label;
    std::size_t tickets = 0;
    for (const std::string& entry : ListDirectory(done)) {
        if (!entry.ends_with(".tic")) continue;
        ++tickets;
        std::string named = NamedFile(ReadFile(done / entry));
        if (!named.empty()) {
            EXPECT_TRUE(std::filesystem::exists(done / named)) << label << ": " << entry;
        }
    }
    // Six, the excluded one and last week's: none twice; the empty one in
    // the bad directory.
    EXPECT_EQ(tickets, kPairs + 2u) << label << "\n" << ::testing::PrintToString(ListDirectory(done));
    EXPECT_TRUE(std::filesystem::exists(done / "bad/empty.tic")) << label;
    for (const std::filesystem::path& dir : {k.node.inbound(), k.node.tic(), done})
        EXPECT_TRUE(TemporaryEntries(dir).empty()) << label << ": " << ::testing::PrintToString(TemporaryEntries(dir));
}

// How often a clean run makes each system call of the set.
std::map<std::string, int> CallsOfACleanRun(bool otherFileSystem, bool noReplaceRename,
                                            const std::vector<std::string>& calls) {
    KillNode k(otherFileSystem, noReplaceRename);
    const std::string set = CallList(calls);
    std::filesystem::path log = k.node.root() / "strace.log";
    RunResult run = k.Run(KillNode::Strace("-o " + ShellQuote(log.string()) + " -e trace=" + set));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return CountCalls(log, calls);
}

struct Fault {
    const char* name;
    std::vector<std::string> calls;  // each call on its own, each k in turn
    const char* signal;
    bool noReplaceRename = false;
};

const Fault kFaults[] = {
    {"SIGKILL at a rename", {"rename", "renameat", "renameat2"}, "KILL"},
    {"SIGKILL at a link", {"link", "linkat"}, "KILL"},
    {"SIGKILL at an unlink", {"unlink", "unlinkat"}, "KILL"},
    {"SIGKILL at an fsync", {"fsync", "fdatasync"}, "KILL"},
    {"SIGTERM at a rename", {"rename", "renameat2"}, "TERM"},
    {"SIGKILL at a link, without the rename that never replaces", {"link", "linkat"}, "KILL", true},
    {"SIGKILL at an unlink, without the rename that never replaces", {"unlink", "unlinkat"}, "KILL", true},
};

std::string Inject(const std::string& call, const char* signal, int when) {
    return KillNode::Strace("-o /dev/null -e inject=" + call + ":signal=" + signal + ":when=" + std::to_string(when));
}

// The node as a run killed at that call leaves it, the other ticket
// directory's runs after it; packetLeft, whether the killed run left a
// packet.
RunResult KillAndInterleave(const KillNode& k, const std::string& call, const char* signal, int when,
                            bool* packetLeft = nullptr) {
    RunResult killed = k.Run(Inject(call, signal, when));
    if (packetLeft) *packetLeft = !k.node.Packets().empty();
    k.RunTheOtherTicketDirectory();
    return killed;
}

}  // namespace

TEST(DoneKills, ARunKilledAtAnyCallThenARunToCompletionAnnounceEachFileOnce) {
    if (!HaveTool("strace")) FAIL() << ToolMissing("strace", "strace");
    std::string skipped;
    int recoveriesKilled = 0;
    for (bool otherFileSystem : {false, true}) {
        if (!KillNode(otherFileSystem).usable()) {
            skipped = " the --done directory on another file system (no tmpfs can be mounted: it needs root)";
            continue;
        }
        const char* where = otherFileSystem ? "DIR on another file system" : "one file system";
        for (const Fault& fault : kFaults) {
            std::map<std::string, int> counts = CallsOfACleanRun(otherFileSystem, fault.noReplaceRename, fault.calls);
            EXPECT_FALSE(counts.empty()) << where << ", " << fault.name << ": no such call to stop at";
            for (const auto& [call, count] : counts) {
                std::vector<int> recordsLeft;  // the kills that left moves to finish
                for (int when = 1; when <= count; ++when) {
                    std::string label =
                        std::string(where) + ", " + fault.name + ": " + call + " #" + std::to_string(when);
                    KillNode k(otherFileSystem, fault.noReplaceRename);
                    bool packetLeft = false;
                    RunResult killed = KillAndInterleave(k, call, fault.signal, when, &packetLeft);
                    if (std::string(fault.signal) == "TERM") {
                        // A run that leaves a packet ends with 0; one that
                        // ends otherwise leaves none.
                        EXPECT_EQ(killed.exitCode == 0, packetLeft) << label << "\n" << killed.output;
                    }
                    if (k.HasRecord()) recordsLeft.push_back(when);
                    RunResult completing = k.Run();
                    EXPECT_EQ(completing.exitCode, 0) << label << "\n" << completing.output;
                    ExpectExactlyOnceAndWhole(k, label);
                    if (HasFailure()) return;
                }
                if (recordsLeft.empty() || std::string(fault.signal) != "KILL") continue;
                // The run that finishes the recorded moves, killed at each of
                // its own calls in turn until one runs to its end: from the
                // first state with a record (its packet not yet named) and
                // the last (some of its pairs moved).
                for (int when : {recordsLeft.front(), recordsLeft.back()}) {
                    for (int again = 1;; ++again) {
                        std::string label = std::string(where) + ", " + fault.name + ": " + call + " #" +
                                            std::to_string(when) + ", then #" + std::to_string(again);
                        ASSERT_LT(again, 400) << label << ": the finishing run never ran to its end";
                        KillNode k(otherFileSystem, fault.noReplaceRename);
                        KillAndInterleave(k, call, fault.signal, when);
                        RunResult finishing = KillAndInterleave(k, call, fault.signal, again);
                        RunResult completing = k.Run();
                        EXPECT_EQ(completing.exitCode, 0) << label << "\n" << completing.output;
                        ExpectExactlyOnceAndWhole(k, label);
                        if (HasFailure()) return;
                        if (finishing.exitCode == 0) break;
                        ++recoveriesKilled;
                    }
                    if (recordsLeft.size() == 1) break;
                }
            }
        }
    }
    EXPECT_GT(recoveriesKilled, 0) << "no kill left a record of moves to finish";
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}

namespace {

// The system calls of a clean run in their order: the moments of a run.
std::vector<std::string> CallsInOrder(bool otherFileSystem) {
    KillNode k(otherFileSystem);
    std::filesystem::path log = k.node.root() / "strace.log";
    RunResult run = k.Run(KillNode::Strace("-o " + ShellQuote(log.string())));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> calls;
    std::istringstream lines(ReadFile(log));
    for (std::string line; std::getline(lines, line);)
        if (std::size_t open = line.find('('); open != std::string::npos && std::isalpha(line[0]))
            calls.push_back(line.substr(0, open));
    return calls;
}

// The strace that kills a run at the moment of a clean run's call number
// at (the k-th call of its name); none past the last call.
std::string KillAtMoment(const std::vector<std::string>& calls, std::size_t at) {
    if (at >= calls.size()) return "";
    int when = static_cast<int>(std::count(calls.begin(), calls.begin() + static_cast<long>(at) + 1, calls[at]));
    return Inject(calls[at], "KILL", when);
}

}  // namespace

// SIGKILL at a random moment, from the start of the run to past its end,
// and again for the run after it: a moment is a place in the order of a
// clean run's system calls, any call, so the moments fall the same on any
// machine however fast.
TEST(DoneKills, ARunKilledAtARandomMomentThenARunToCompletionAnnounceEachFileOnce) {
    if (!HaveTool("strace")) FAIL() << ToolMissing("strace", "strace");
    std::mt19937 random(18);  // the same moments on every run of the test
    std::string skipped;
    int interrupted = 0;
    for (bool otherFileSystem : {false, true}) {
        if (!KillNode(otherFileSystem).usable()) {
            skipped = " the --done directory on another file system (no tmpfs can be mounted: it needs root)";
            continue;
        }
        const std::vector<std::string> calls = CallsInOrder(otherFileSystem);
        ASSERT_FALSE(calls.empty());
        std::uniform_int_distribution<std::size_t> moment(0, calls.size() + calls.size() / 10);
        for (int round = 0; round < 12; ++round) {
            std::size_t first = moment(random), second = moment(random);
            std::string label = std::string(otherFileSystem ? "DIR on another file system" : "one file system") +
                                ", killed at call " + std::to_string(first) + " of " + std::to_string(calls.size()) +
                                ", then at call " + std::to_string(second);
            KillNode k(otherFileSystem);
            for (std::size_t at : {first, second}) {
                k.Run(KillAtMoment(calls, at));
                if (at == first && std::filesystem::exists(k.node.tic() / "t1.tic")) ++interrupted;
                k.RunTheOtherTicketDirectory();
            }
            RunResult completing = k.Run();
            EXPECT_EQ(completing.exitCode, 0) << label << "\n" << completing.output;
            ExpectExactlyOnceAndWhole(k, label);
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(interrupted, 0) << "no kill came before the moves: the moments miss the run";
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}
