// --remove on a tic processor's hand-over spool of hard links: a pair whose
// file has another link is removed from the ticket directory, one whose
// file has none is moved into the --done directory (and the screen says
// so); every rule of --done holds; the record of moves says which pairs
// are removed, so that the run after a stopped one finishes what it meant
// and counts it; and a run killed at any system call of its moves, then a
// run to completion, announce each file once and lose none.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// A node whose ticket directory is the spool, with the tic processor's
// file area in files/ and the --done directory in done/.
struct Spool {
    PosterNode node;
    Spool() {
        for (const char* dir : {"done", "files"}) fs::create_directories(node.root() / dir);
        node.WriteConfig({});
        WriteFile(node.root() / "nopost.ctl", "HIDDEN\r\n");
    }
    fs::path files() const { return node.root() / "files"; }
    fs::path done() const { return node.root() / "done"; }

    // A pair the tic processor stored in its file area and handed over
    // as hard links (ticket and file).
    void AddStored(const std::string& ticket, const std::string& area, const std::string& file, int arrival,
                   const std::string& extra = "") const {
        WriteFile(files() / file, "stored " + file);
        fs::create_hard_link(files() / file, node.tic() / file);
        WriteFile(node.tic() / ticket, "Area " + area + "\r\nOrigin 1:1/1\r\nFile " + file + "\r\nDesc d\r\n" + extra);
        SetArrival(node.tic() / ticket, arrival);
    }
    // A pair whose file has one name only.
    void AddSingle(const std::string& ticket, const std::string& file, int arrival) const {
        WriteFile(node.tic() / file, "single " + file);
        WriteFile(node.tic() / ticket, "Area files\r\nOrigin 1:1/1\r\nFile " + file + "\r\nDesc d\r\n");
        SetArrival(node.tic() / ticket, arrival);
    }
};

std::string Done(const Spool& s) { return "--done " + ShellQuote(s.done().string()); }

}  // namespace

// Each pair in a spool of its own, with a stored pair beside it.
TEST(DoneRemove, OnlyAFileWithAnotherLinkIsRemovedTheOthersMoveAndEveryRuleOfDoneHolds) {
    struct Case {
        const char* name;
        std::function<void(const Spool&)> make;  // makes t.tic and its file N.ZIP
        const char* ends;                        // "removed", "moved", "waits" or "bad"
        const char* said;                        // a line of the screen, "" none
    };
    const Case cases[] = {
        {"a file with another link", [](const Spool& s) { s.AddStored("t.tic", "files", "N.ZIP", 2); }, "removed", ""},
        {"an excluded area's file with another link",
         [](const Spool& s) { s.AddStored("t.tic", "hidden", "N.ZIP", 2); }, "removed", ""},
        {"a file with no other link", [](const Spool& s) { s.AddSingle("t.tic", "N.ZIP", 2); }, "moved",
         "Ticket t.tic: N.ZIP moved, not removed: it has no other link"},
        {"a file that is a symbolic link",
         [](const Spool& s) {
             s.AddSingle("t.tic", "N.ZIP", 2);
             fs::rename(s.node.tic() / "N.ZIP", s.files() / "N.ZIP");
             fs::create_symlink(s.files() / "N.ZIP", s.node.tic() / "N.ZIP");
         },
         "moved", "Ticket t.tic: N.ZIP moved, not removed: it is a symbolic link"},
        {"a file with another link that does not match its Size",
         [](const Spool& s) { s.AddStored("t.tic", "files", "N.ZIP", 2, "Size 999\r\n"); }, "waits",
         "Ticket t.tic waits: its file N.ZIP has 12 bytes, the ticket says 999 (it may still be arriving)"},
        {"mail with another link",
         [](const Spool& s) {
             s.AddStored("t.tic", "files", "N.ZIP", 2);
             fs::rename(s.node.tic() / "N.ZIP", s.node.tic() / "0000FFFF.PKT");
             WriteFile(s.node.tic() / "t.tic", "Area files\r\nFile 0000FFFF.PKT\r\nDesc d\r\n");
             SetArrival(s.node.tic() / "t.tic", 2);
         },
         "waits", "Ticket t.tic waits: its file 0000FFFF.PKT is a packet, never taken as a received file"},
        {"a ticket without an Area line",
         [](const Spool& s) {
             s.AddStored("t.tic", "files", "N.ZIP", 2);
             WriteFile(s.node.tic() / "t.tic", "File N.ZIP\r\n");
             SetArrival(s.node.tic() / "t.tic", 2);
         },
         "bad", "Ticket t.tic skipped: it has no Area line"},
    };
    for (const Case& c : cases) {
        Spool s;
        s.AddStored("s.tic", "files", "S.ZIP", 1);
        c.make(s);
        std::vector<std::string> before = ListDirectory(s.node.tic());
        std::string fileName = fs::exists(fs::symlink_status(s.node.tic() / "0000FFFF.PKT")) ? "0000FFFF.PKT" : "N.ZIP";
        std::string kept = fs::exists(s.files() / "N.ZIP") ? ReadFile(s.files() / "N.ZIP") : "";
        RunResult run = s.node.Run("--remove --log poster.log " + Done(s));
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        if (*c.said) {
            EXPECT_TRUE(HasLine(run.output, c.said)) << c.name << "\n" << run.output;
        }
        std::string log = ReadFile(s.node.root() / "poster.log");
        const std::string ends = c.ends;
        // The stored pair beside it is always removed, its file kept by
        // its other link.
        EXPECT_FALSE(fs::exists(s.node.tic() / "s.tic")) << c.name;
        EXPECT_FALSE(fs::exists(s.node.tic() / "S.ZIP")) << c.name;
        EXPECT_EQ(ReadFile(s.files() / "S.ZIP"), "stored S.ZIP") << c.name;
        std::vector<std::string> done;
        if (ends == "moved") done = {"N.ZIP", "t.tic"};
        if (ends == "bad") done = {"bad"};
        EXPECT_EQ(ListDirectory(s.done()), done) << c.name << "\n" << run.output;
        if (ends == "moved") {
            EXPECT_EQ(ReadFile(s.done() / "N.ZIP"), "single N.ZIP") << c.name;
        }
        if (ends == "bad") {
            EXPECT_EQ(ListDirectory(s.done() / "bad"), (std::vector<std::string>{"N.ZIP", "t.tic"}));
        }
        if (ends == "waits") {
            before.erase(std::remove(before.begin(), before.end(), "s.tic"), before.end());
            before.erase(std::remove(before.begin(), before.end(), "S.ZIP"), before.end());
            before.insert(before.begin(), ".quillox.lock");
            EXPECT_EQ(ListDirectory(s.node.tic()), before) << c.name;
        } else {
            EXPECT_EQ(ListDirectory(s.node.tic()), (std::vector<std::string>{".quillox.lock"})) << c.name;
        }
        // What the file area holds stays as it was.
        if (!kept.empty()) {
            EXPECT_EQ(ReadFile(s.files() / "N.ZIP"), kept) << c.name;
        }
        bool removed = ends == "removed";
        EXPECT_EQ(HasLine(run.output, "Removed from C:\\FD\\TIC\\: " + std::string(removed ? "2" : "1") +
                                          " ticket(s), " + (removed ? "2" : "1") + " received file(s)"),
                  true)
            << c.name << "\n"
            << run.output;
        std::size_t fileGone = log.find("] Removed " + fileName + " from ");
        std::size_t ticketGone = log.find("] Removed t.tic from ");
        EXPECT_EQ(fileGone != std::string::npos && ticketGone != std::string::npos, removed) << c.name << "\n" << log;
        EXPECT_LT(log.find("] Removed S.ZIP from "), log.find("] Removed s.tic from ")) << c.name << ": the file first";
        EXPECT_EQ(Count(s.node.AllPackets(), "Filename    :  S.ZIP "), 1u) << c.name;
    }
}

// A run stopped once its packet had its name: the next run finishes the
// moves as the record says (removed or moved, whatever its own options),
// counts them, and moves a file that has lost its other link since.
TEST(DoneRemove, TheRunAfterAStoppedOneFinishesWhatItMeantAndCountsIt) {
    struct Case {
        const char* name;
        const char* killed;   // the stopped run's options
        const char* next;     // the next run's
        const char* between;  // shell commands between the runs
        const char* moved;    // the next run's figures
        const char* removed;  // "" when it says none
        bool recordRemoves;   // the record says REMOVE for a.tic
    };
    const Case cases[] = {
        {"stopped with --remove, finished without it", "--remove", "", "",
         "Moved to done: 1 ticket(s), 1 received file(s)",
         "Removed from C:\\FD\\TIC\\: 1 ticket(s), 1 received file(s)", true},
        {"stopped without --remove, finished with it", "", "--remove", "",
         "Moved to done: 2 ticket(s), 2 received file(s)",
         "Removed from C:\\FD\\TIC\\: 0 ticket(s), 0 received file(s)", false},
        {"stopped with --remove; the file area's link goes before the next run", "--remove", "--remove",
         "rm files/A.ZIP", "Moved to done: 2 ticket(s), 2 received file(s)",
         "Removed from C:\\FD\\TIC\\: 0 ticket(s), 0 received file(s)", true},
    };
    for (const Case& c : cases) {
        Spool s;
        s.AddStored("a.tic", "files", "A.ZIP", 1);
        s.AddSingle("b.tic", "B.ZIP", 2);
        RunResult killed = s.node.RunThrough(
            "env KILL_AT_PACKET_NAME=after LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)),
            std::string(c.killed) + " --done done");
        EXPECT_NE(killed.exitCode, 0) << c.name << "\n" << killed.output;
        std::string record = ReadFile(s.node.tic() / ".quillox.moves");
        EXPECT_EQ(record.find("\nREMOVE a.tic ") != std::string::npos, c.recordRemoves) << c.name << "\n" << record;
        EXPECT_NE(record.find("\nPAIR b.tic "), std::string::npos) << c.name << "\n" << record;
        if (*c.between) {
            ASSERT_EQ(s.node.RunScript(c.between).exitCode, 0) << c.name;
        }
        RunResult next = s.node.Run(std::string(c.next) + " --log poster.log --done done");
        ASSERT_EQ(next.exitCode, 0) << c.name << "\n" << next.output;
        EXPECT_TRUE(HasLine(next.output, "Finishing the moves of a run that was stopped: 2 ticket(s)")) << c.name;
        EXPECT_TRUE(HasLine(next.output, c.moved)) << c.name << "\n" << next.output;
        std::string log = ReadFile(s.node.root() / "poster.log");
        EXPECT_NE(log.find(std::string("] ") + c.moved + "\n"), std::string::npos) << c.name << "\n" << log;
        if (std::string(c.next) == "--remove" || c.recordRemoves) {
            EXPECT_TRUE(HasLine(next.output, c.removed)) << c.name << "\n" << next.output;
        }
        if (*c.between) {
            EXPECT_TRUE(HasLine(next.output, "Ticket a.tic: A.ZIP moved, not removed: it has no other link"))
                << c.name << "\n"
                << next.output;
        }
        // Announced once, by the stopped run; nothing lost.
        EXPECT_EQ(Count(s.node.AllPackets(), "Filename    :  A.ZIP "), 1u) << c.name;
        EXPECT_EQ(ListDirectory(s.node.tic()), (std::vector<std::string>{".quillox.lock"})) << c.name;
        bool aRemoved = c.recordRemoves && !*c.between;
        EXPECT_EQ(fs::exists(s.done() / "A.ZIP"), !aRemoved) << c.name;
        EXPECT_EQ(ReadFile(aRemoved ? s.files() / "A.ZIP" : s.done() / "A.ZIP"), "stored A.ZIP") << c.name;
        EXPECT_EQ(ReadFile(s.done() / "B.ZIP"), "single B.ZIP") << c.name;
    }
}

namespace {

// The wrapper strace: LeakSanitizer (of a sanitizer build) cannot run
// under a tracer, so it is left out there.
std::string Strace(const std::string& options) {
    return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace " + options;
}

// A spool of two stored pairs, one pair of a single name and a ticket that
// can never be filed.
struct KillSpool : Spool {
    // On a file system without the rename that never replaces (a shim
    // makes that rename fail), when asked: names are then given by links.
    bool noReplaceRename = false;
    explicit KillSpool(bool withoutNoReplaceRename) : noReplaceRename(withoutNoReplaceRename) {
        AddStored("a.tic", "files", "A.ZIP", 1);
        AddSingle("b.tic", "B.ZIP", 2);
        AddStored("c.tic", "hidden", "C.ZIP", 3);
        WriteFile(node.tic() / "e.tic", "");
        SetArrival(node.tic() / "e.tic", 4);
    }
    RunResult Run(const std::string& wrapper = "") const {
        std::string shim = noReplaceRename
                               ? "env NO_NOREPLACE=1 LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)) + " "
                               : "";
        return node.RunThrough(shim + wrapper, "--remove " + Done(*this) + " 2>/dev/null");
    }
};

std::vector<std::string> Temporaries(const fs::path& dir) {
    std::vector<std::string> found;
    for (const std::string& entry : ListDirectory(dir))
        if (entry.ends_with(".tmp") || entry.ends_with(".owed") || entry == ".quillox.moves") found.push_back(entry);
    return found;
}

// After the completing run: each file announced once, the stored files
// kept by their other links, the single one in DIR, nothing left behind.
void ExpectOnceAndNothingLost(const KillSpool& k, const std::string& label) {
    std::string all = k.node.AllPackets();
    for (const char* file : {"A.ZIP", "B.ZIP"})
        EXPECT_EQ(Count(all, std::string("Filename    :  ") + file + " "), 1u) << label << ": " << file;
    EXPECT_EQ(ListDirectory(k.node.tic()), (std::vector<std::string>{".quillox.lock"})) << label;
    EXPECT_EQ(ReadFile(k.files() / "A.ZIP"), "stored A.ZIP") << label;
    EXPECT_EQ(ReadFile(k.files() / "C.ZIP"), "stored C.ZIP") << label;
    EXPECT_EQ(ListDirectory(k.done()), (std::vector<std::string>{"B.ZIP", "b.tic", "bad"})) << label;
    EXPECT_EQ(ReadFile(k.done() / "B.ZIP"), "single B.ZIP") << label;
    EXPECT_TRUE(fs::exists(k.done() / "bad/e.tic")) << label;
    for (const fs::path& dir : {k.node.inbound(), k.node.tic(), k.done(), k.done() / "bad"})
        EXPECT_TRUE(Temporaries(dir).empty()) << label << ": " << ::testing::PrintToString(Temporaries(dir));
}

// How often a clean run makes each system call of the set.
std::map<std::string, int> CallsOfACleanRun(bool noReplaceRename, const std::vector<std::string>& calls) {
    KillSpool k(noReplaceRename);
    const std::string set = CallList(calls);
    fs::path log = k.node.root() / "strace.log";
    EXPECT_EQ(k.Run(Strace("-o " + ShellQuote(log.string()) + " -e trace=" + set)).exitCode, 0);
    return CountCalls(log, calls);
}

std::string Inject(const std::string& call, const char* signal, int when) {
    return Strace("-o /dev/null -e inject=" + call + ":signal=" + signal + ":when=" + std::to_string(when));
}

}  // namespace

TEST(DoneRemove, ARunKilledAtAnyCallThenARunToCompletionAnnounceEachFileOnceAndLoseNone) {
    if (!HaveTool("strace")) FAIL() << ToolMissing("strace", "strace");
    struct Fault {
        const char* name;
        std::vector<std::string> calls;
        const char* signal;
        bool noReplaceRename = false;
    };
    const Fault faults[] = {
        {"SIGKILL at a rename", {"rename", "renameat", "renameat2"}, "KILL"},
        {"SIGKILL at a link, without the rename that never replaces", {"link", "linkat"}, "KILL", true},
        {"SIGKILL at an unlink, without the rename that never replaces", {"unlink", "unlinkat"}, "KILL", true},
        {"SIGKILL at an unlink", {"unlink", "unlinkat"}, "KILL"},
        {"SIGKILL at an fsync", {"fsync", "fdatasync"}, "KILL"},
        {"SIGTERM at an unlink", {"unlink", "unlinkat"}, "TERM"},
    };
    int recoveriesKilled = 0;
    for (const Fault& fault : faults) {
        std::map<std::string, int> counts = CallsOfACleanRun(fault.noReplaceRename, fault.calls);
        EXPECT_FALSE(counts.empty()) << fault.name << ": no such call to stop at";
        for (const auto& [call, count] : counts) {
            int lastRecord = 0;  // the last kill that left moves to finish
            for (int when = 1; when <= count; ++when) {
                std::string label = std::string(fault.name) + ": " + call + " #" + std::to_string(when);
                KillSpool k(fault.noReplaceRename);
                RunResult killed = k.Run(Inject(call, fault.signal, when));
                if (std::string(fault.signal) == "TERM") {
                    EXPECT_EQ(killed.exitCode == 0, !k.node.Packets().empty()) << label << "\n" << killed.output;
                }
                if (fs::exists(k.node.tic() / ".quillox.moves")) lastRecord = when;
                RunResult completing = k.Run();
                EXPECT_EQ(completing.exitCode, 0) << label << "\n" << completing.output;
                ExpectOnceAndNothingLost(k, label);
                if (HasFailure()) return;
            }
            if (lastRecord == 0 || std::string(fault.signal) != "KILL") continue;
            // The run that finishes those moves, killed at each of its own
            // calls in turn until one runs to its end.
            for (int again = 1;; ++again) {
                std::string label = std::string(fault.name) + ": " + call + " #" + std::to_string(lastRecord) +
                                    ", then #" + std::to_string(again);
                ASSERT_LT(again, 400) << label << ": the finishing run never ran to its end";
                KillSpool k(fault.noReplaceRename);
                k.Run(Inject(call, fault.signal, lastRecord));
                RunResult finishing = k.Run(Inject(call, fault.signal, again));
                RunResult completing = k.Run();
                EXPECT_EQ(completing.exitCode, 0) << label << "\n" << completing.output;
                ExpectOnceAndNothingLost(k, label);
                if (HasFailure()) return;
                if (finishing.exitCode == 0) break;
                ++recoveriesKilled;
            }
        }
    }
    EXPECT_GT(recoveriesKilled, 0) << "no kill left a record of moves to finish";
}
