// What --done moves, and on whose word: tickets that name mail or a file
// still arriving, tickets still being written, the same name in two mail
// sessions, locks that other users can see, a --done directory that is a
// planted link or takes no entry, links on the way to a ticket, moves
// across file systems that cannot be finished, a file that changed since it
// was read.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

bool HasLine(const std::string& output, const std::string& line) {
    for (const std::string& shown : SplitCrLf(output))
        if (shown == line) return true;
    return false;
}

bool HasLineStarting(const std::string& output, const std::string& start) {
    for (const std::string& shown : SplitCrLf(output))
        if (shown.starts_with(start)) return true;
    return false;
}

std::string AllPackets(const PosterNode& node) {
    std::string all;
    for (const std::string& packet : node.Packets()) all += ReadFile(node.inbound() / packet);
    return all;
}

unsigned ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::string Done(const PosterNode& node) { return "--done " + ShellQuote((node.root() / "done").string()); }

void OpenNodeToEveryone(const PosterNode& node) {
    for (const std::filesystem::path& dir : {node.root(), node.root() / "fd", node.tic(), node.root() / "done"})
        chmod(dir.c_str(), 0755);
    chmod(node.inbound().c_str(), 0777);
}

}  // namespace

// The ticket directory is the mailer's inbound: a ticket may name mail,
// mailer state or a file still arriving; such a file is never moved, the
// ticket waits, and the screen says why. Size and Crc are read by keyword
// in either reading of the ticket.
TEST(DoneRules, ATicketMovesNoMailAndNoFileThatDoesNotMatchIt) {
    struct Case {
        const char* name;
        const char* fileName;
        std::string extraLines;  // after the five lines
        const char* why;         // the end of "its file NAME ...", "" when it moves
    };
    const Case cases[] = {
        {"an echomail bundle", "0000FFF1.MO0", "", "is an ARCmail bundle, never taken as a received file"},
        {"a bundle in small letters", "6b2a61a4.su9", "", "is an ARCmail bundle, never taken as a received file"},
        {"another node's packet", "6B2A61A4.PKT", "", "is a packet, never taken as a received file"},
        {"a flow file", "00010002.FLO", "", "is a flow file, never taken as a received file"},
        {"an outbound file", "00010002.hut", "", "is a flow file, never taken as a received file"},
        {"a file request", "00010002.REQ", "", "is a file request, never taken as a received file"},
        {"a busy flag", "00010002.BSY", "", "is a mailer's lock or state file, never taken as a received file"},
        {"a call flag", "00010002.csy", "", "is a mailer's lock or state file, never taken as a received file"},
        {"a hold flag", "00010002.HLD", "", "is a mailer's lock or state file, never taken as a received file"},
        {"a try file", "00010002.try", "", "is a mailer's lock or state file, never taken as a received file"},
        {"another ticket", "OTHER.TIC", "", "is a ticket, never taken as a received file"},
        {"binkd's partial file", "NEWS.dt", "", "is a partly received file, never taken as a received file"},
        {"a size that does not match", "NEWS.ZIP", "Size 99\r\n",
         "has 5 bytes, the ticket says 99 (it may still be arriving)"},
        {"a Size that is no number", "NEWS.ZIP", "Size five\r\n",
         "cannot be checked: the ticket's Size is no number"},
        {"a CRC that does not match", "NEWS.ZIP", "Size 5\r\nCrc DEADBEEF\r\n",
         "has the CRC-32 3610A686, the ticket says DEADBEEF (it may still be arriving)"},
        {"Size and Crc with tabs, small letters and trailing blanks", "NEWS.ZIP", "size\t \t5  \r\ncRc  3610a686\t\r\n",
         ""},
        {"a Crc with its leading zeros dropped", "ZERO.ZIP", "Crc 1685F0\r\n", ""},
    };
    for (bool positional : {false, true}) {
        for (const Case& c : cases) {
            std::string label = std::string(c.name) + (positional ? " (--positional)" : " (by keyword)");
            PosterNode node;
            std::filesystem::create_directories(node.root() / "done");
            PosterSetup setup;
            setup.ticDir = setup.inboundDir;  // binkd's inbound, as in the example node
            node.WriteConfig(setup);
            std::string text = "Area files\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile " + std::string(c.fileName) +
                               "\r\nDesc d\r\n" + c.extraLines;
            WriteFile(node.inbound() / "t.tic", text);
            SetArrival(node.inbound() / "t.tic", 1);
            // "hello", and a file whose CRC-32 has a leading zero digit.
            std::string name = c.fileName;
            if (name == "OTHER.TIC") {
                // A ticket itself, whose own file has not arrived.
                WriteFile(node.inbound() / name, "Area files\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile MISSING.ZIP\r\n");
            } else {
                WriteFile(node.inbound() / name, name == "ZERO.ZIP" ? "x31" : "hello");
            }
            std::vector<std::string> before = ListDirectory(node.inbound());
            RunResult run = node.Run((positional ? "--positional " : "") + Done(node));
            EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.output;
            if (*c.why == '\0') {
                EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{c.fileName, "t.tic"})) << label;
                EXPECT_NE(AllPackets(node).find(std::string("Filename    :  ") + c.fileName), std::string::npos) << label;
                continue;
            }
            EXPECT_TRUE(HasLine(run.output, "Ticket t.tic waits: its file " + std::string(c.fileName) + " " + c.why))
                << label << "\n" << run.output;
            EXPECT_TRUE(node.Packets().empty()) << label;
            EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << label;
            before.insert(before.begin(), ".quillox.lock");
            EXPECT_EQ(ListDirectory(node.inbound()), before) << label;
        }
    }
}

// An empty ticket, or one without an Area line, may be a copy still being
// written: younger than a minute it waits; older, it is moved as unusable.
TEST(DoneRules, ATicketStillBeingWrittenWaits) {
    struct Case {
        const char* name;
        std::string text;
        bool young;
        const char* line;
    };
    const Case cases[] = {
        {"a young empty ticket", "", true,
         "Ticket t.tic waits: it is empty, and younger than a minute (it may still be being written)"},
        {"an old empty ticket", "", false, "Ticket t.tic skipped: it is empty"},
        {"a young ticket without an Area line", "File NEWS.ZIP\r\n", true,
         "Ticket t.tic waits: it has no Area line, and younger than a minute (it may still be being written)"},
        {"an old ticket without an Area line", "File NEWS.ZIP\r\n", false, "Ticket t.tic skipped: it has no Area line"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        node.WriteConfig({});
        WriteFile(node.tic() / "t.tic", c.text);
        if (!c.young) SetArrival(node.tic() / "t.tic", 1);
        RunResult run = node.Run(Done(node));
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_TRUE(HasLine(run.output, c.line)) << c.name << "\n" << run.output;
        EXPECT_EQ(std::filesystem::exists(node.tic() / "t.tic"), c.young) << c.name;
        EXPECT_EQ(std::filesystem::exists(node.root() / "done/t.tic"), !c.young) << c.name;
    }
}

// A new WEEKLY.ZIP every week under the same ticket name: each is
// announced with its own size; the newest file keeps the name in the --done
// directory and every ticket there names a file there.
TEST(DoneRules, TheSameNamesInThreeMailSessionsKeepTheDoneDirectoryWhole) {
    PosterNode node;
    std::filesystem::create_directories(node.root() / "done");
    node.WriteConfig({});
    const std::string weeks[] = {"12345", "123456789", "1234567"};
    for (int week = 0; week < 3; ++week) {
        node.AddTicket("weekly.tic", "files", "WEEKLY.ZIP", "week " + std::to_string(week + 1), week);
        WriteFile(node.tic() / "WEEKLY.ZIP", weeks[week]);
        RunResult run = node.Run(Done(node));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(HasLineStarting(run.output, "Filename    :  WEEKLY.ZIP  (" + std::to_string(weeks[week].size()) +
                                                    " Bytes)"))
            << run.output;
    }
    EXPECT_EQ(node.Packets().size(), 3u);
    EXPECT_EQ(ListDirectory(node.root() / "done"),
              (std::vector<std::string>{"WEEKLY.ZIP", "weekly.1.tic", "weekly.2.tic", "weekly.tic"}));
    EXPECT_EQ(ReadFile(node.root() / "done/WEEKLY.ZIP"), weeks[2]);
    EXPECT_NE(ReadFile(node.root() / "done/weekly.2.tic").find("week 3"), std::string::npos);
}

// Locks are files of our own: another user's shared flock on the ticket
// directory or on the sequence file stops nothing; the lock files are the
// node's only (0600, 0660 in a group-writable directory).
TEST(DoneRules, AnotherUsersLockOnTheDirectoryOrTheSequenceFileStopsNothing) {
    for (bool groupWritable : {false, true}) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        node.WriteConfig({});
        OpenNodeToEveryone(node);
        if (groupWritable) chmod(node.tic().c_str(), 0775);
        if (groupWritable) chmod(node.root().c_str(), 0775);
        // A first run makes the sequence file, one that the node shares.
        const std::filesystem::path sequence = node.root() / "serials.seq";
        const std::string kludges = "--kludges --sequence " + ShellQuote(sequence.string()) + " ";
        ASSERT_EQ(node.Run(kludges + Done(node)).exitCode, 0);
        unsigned wanted = groupWritable ? 0660 : 0600;
        EXPECT_EQ(ModeOf(node.tic() / ".quillox.lock"), wanted);
        EXPECT_EQ(ModeOf(node.root() / ".serials.seq.lock"), wanted);
        if (geteuid() != 0) continue;

        node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "n");
        chmod(sequence.c_str(), 0644);
        // Plain processes, no fixed clock: the holders are killed, and a
        // fixed clock leaves its shared memory behind for a killed process.
        std::string holder = std::string(kAsNobody) + " flock -s ";
        RunResult run = RunIn(node.root(),
                              "{ " + holder + ShellQuote(node.tic().string()) + " sleep 2 >/dev/null 2>&1 & a=$!; " +
                                  holder + ShellQuote(sequence.string()) +
                                  " sleep 2 >/dev/null 2>&1 & b=$!; sleep 0.5; env HOME=" +
                                  ShellQuote(node.root().string()) + " DOSDRIVE_C=" + ShellQuote(node.root().string()) +
                                  " timeout 20 " + QUILLOX_BIN + " " + kludges + Done(node) +
                                  "; rc=$?; kill $a $b; wait; exit $rc; }");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(std::filesystem::exists(node.root() / "done/t.tic")) << run.output;
        // Nobody who may only read the directory opens the lock.
        RunResult opener = RunIn(node.root(), std::string(kAsNobody) + " sh -c 'exec 3>>" +
                                                  (node.tic() / ".quillox.lock").string() + "' 2>/dev/null");
        EXPECT_NE(opener.exitCode, 0);
    }
    if (geteuid() != 0) GTEST_SKIP() << "not root, so no other user to hold a lock (the modes were checked)";
}

// A lock file that cannot be opened ends the run before anything is
// written, with error 5 and the reason.
TEST(DoneRules, ALockFileThatCannotBeOpenedEndsTheRunBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::function<void(const PosterNode&)> plant;
        const char* options;
        const char* lock;  // where, under the node
    };
    const Case cases[] = {
        {"a link at the ticket directory's lock",
         [](const PosterNode& n) { std::filesystem::create_symlink(n.root() / "victim", n.tic() / ".quillox.lock"); },
         "", "fd/tic/.quillox.lock"},
        {"a directory at the ticket directory's lock",
         [](const PosterNode& n) { std::filesystem::create_directories(n.tic() / ".quillox.lock"); }, "",
         "fd/tic/.quillox.lock"},
        {"a link at the sequence file's lock",
         [](const PosterNode& n) { std::filesystem::create_symlink(n.root() / "victim", n.root() / ".serials.seq.lock"); },
         "--kludges --sequence C:\\serials.seq ", ".serials.seq.lock"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        node.WriteConfig({});
        WriteFile(node.root() / "victim", "precious");
        node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "n");
        c.plant(node);
        RunResult run = node.Run(std::string(c.options) + Done(node));
        EXPECT_EQ(run.exitCode, 5) << c.name << "\n" << run.output;
        bool said = false;
        for (const std::string& line : SplitCrLf(run.output))
            said = said || (line.starts_with("Not run: the lock file ") && line.find(c.lock) != std::string::npos &&
                            line.ends_with("cannot be opened (access denied)"));
        EXPECT_TRUE(said) << c.name << "\n" << run.output;
        EXPECT_TRUE(HasLineStarting(run.output, "Runtime error 5")) << c.name;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << c.name;
        EXPECT_EQ(ReadFile(node.root() / "victim"), "precious") << c.name;
    }
}

// The --done directory is judged before anything is written: a link only
// under the link rule, a directory that takes entries, not the ticket
// directory itself.
TEST(DoneRules, ADoneDirectoryThatIsAPlantedLinkOrTakesNoEntryEndsTheRunFirst) {
    struct Case {
        const char* name;
        bool needsRoot;
        // Makes the directory; gives the --done argument.
        std::function<std::string(const PosterNode&, std::optional<SmallFileSystem>&)> make;
        int exitCode;
        const char* why;
    };
    const Case cases[] = {
        {"a link of our own", false,
         [](const PosterNode& n, std::optional<SmallFileSystem>&) {
             std::filesystem::create_symlink("done", n.root() / "link");
             return (n.root() / "link").string();
         },
         0, ""},
        {"a link that another user made", true,
         [](const PosterNode& n, std::optional<SmallFileSystem>&) {
             std::filesystem::create_symlink("done", n.root() / "link");
             lchown((n.root() / "link").c_str(), 65534, 65534);
             return (n.root() / "link").string();
         },
         5, "it is a link that another user made"},
        {"a directory that takes no entry", false,
         [](const PosterNode& n, std::optional<SmallFileSystem>& fs) {
             if (geteuid() != 0) {
                 chmod((n.root() / "done").c_str(), 0555);
             } else {
                 fs.emplace(n.root() / "done", "64k");
                 if (!fs->mounted() ||
                     std::system(("mount -o remount,ro " + ShellQuote((n.root() / "done").string())).c_str()) != 0)
                     return std::string();
             }
             return (n.root() / "done").string();
         },
         5, "it takes no new entry"},
        {"the ticket directory itself", false, [](const PosterNode&, std::optional<SmallFileSystem>&) {
             return std::string("C:\\FD\\TIC\\");
         },
         5, "it is the ticket directory itself"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        node.WriteConfig({});
        node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "n");
        std::optional<SmallFileSystem> fs;
        std::string dir = c.make(node, fs);
        if (dir.empty()) {
            skipped += std::string(" ") + c.name + " (no read-only file system to be had);";
            continue;
        }
        RunResult run = node.Run("--done " + ShellQuote(dir));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        if (c.exitCode == 0) {
            EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{"NEWS.ZIP", "t.tic"})) << c.name;
            continue;
        }
        EXPECT_TRUE(HasLine(run.output, "Not run: --done " + dir + ": " + c.why)) << c.name << "\n" << run.output;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        EXPECT_TRUE(std::filesystem::exists(node.tic() / "t.tic")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(node.tic() / "NEWS.ZIP")) << c.name;
        chmod((node.root() / "done").c_str(), 0755);
    }
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}

// A ticket, or a received file, reached through a chain of links is read
// only when every link of the chain passes the link rule.
TEST(DoneRules, ALinkChainIsFollowedOnlyWhenEveryHopPassesTheRule) {
    if (geteuid() != 0) GTEST_SKIP() << "not root, so no other user to make a link";
    struct Case {
        const char* name;
        bool plantedHop;  // the second link made by another user
    } cases[] = {{"every hop our own", false}, {"a hop another user made", true}};
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "hops");
        WriteFile(node.root() / "real.tic", "Area files\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile NEWS.ZIP\r\nDesc d\r\n");
        WriteFile(node.root() / "real.zip", "12345");
        for (const char* name : {"tic", "zip"}) {
            std::filesystem::path hop = node.root() / "hops" / name;
            std::filesystem::create_symlink(node.root() / (std::string("real.") + name), hop);
            if (c.plantedHop) lchown(hop.c_str(), 65534, 65534);
        }
        std::filesystem::create_symlink(node.root() / "hops/tic", node.tic() / "a.tic");
        node.AddTicket("b.tic", "files", "NEWS.ZIP", "b", 2);
        std::filesystem::create_symlink(node.root() / "hops/zip", node.tic() / "NEWS.ZIP");
        node.WriteConfig({});
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, 0) << c.name;
        std::string all = AllPackets(node);
        EXPECT_EQ(HasLine(run.output, "Ticket a.tic skipped: it is no longer there as a file"), c.plantedHop)
            << c.name << "\n" << run.output;
        EXPECT_EQ(all.find("(5 Bytes)") != std::string::npos, !c.plantedHop) << c.name;
        EXPECT_NE(all.find("Filename    :  NEWS.ZIP  "), std::string::npos) << c.name << ": b.tic, its size unknown";
    }
}

// A pair whose file or ticket cannot be taken out of the ticket directory
// stays whole where it is, and nothing it would have replaced in the --done
// directory is lost: an original that cannot be removed after its copy was
// made across file systems (immutable) takes its copy back; a ticket that
// cannot be removed brings its file back, and the older file its name; a
// ticket that may not be taken out of a shared directory keeps its file.
TEST(DoneRules, APairThatCannotBeMovedWholeStaysWholeWhereItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "not root, so no small file system, no immutable file, no other user";
    struct Case {
        const char* name;
        const char* immutable;  // nullptr: a shared ticket directory, the ticket root's, run as nobody
        const char* why;
    };
    const Case cases[] = {
        {"a file that cannot be removed after its copy", "NEWS.ZIP", "its file NEWS.ZIP cannot be moved (DOS error 5)"},
        {"a ticket that cannot be removed after its file moved", "t.tic", "it cannot be moved (DOS error 5)"},
        {"a ticket that may not be taken out of a shared directory", nullptr, "it may not be taken out of "},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        SmallFileSystem other(node.root() / "done", "1m");
        if (!other.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
        node.WriteConfig({});
        node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "new news");
        WriteFile(node.root() / "done/NEWS.ZIP", "last week's news");
        const std::string immutable = c.immutable ? ShellQuote((node.tic() / c.immutable).string()) : "";
        if (c.immutable && std::system(("chattr +i " + immutable + " 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "this file system keeps no immutable flag";
        std::string wrapper;
        if (!c.immutable) {
            OpenNodeToEveryone(node);
            chmod(node.tic().c_str(), 01777);
            chown((node.tic() / "NEWS.ZIP").c_str(), 65534, 65534);
            chown((node.root() / "done").c_str(), 65534, 65534);
            wrapper = kAsNobody;
        }
        RunResult run = node.RunThrough(wrapper, Done(node));
        if (c.immutable) std::system(("chattr -i " + immutable).c_str());
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(node.Packets().size(), 1u) << c.name;
        EXPECT_TRUE(HasLineStarting(run.output, "Ticket t.tic not moved: " + std::string(c.why))) << c.name << "\n"
                                                                                                 << run.output;
        EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{"NEWS.ZIP"})) << c.name;
        EXPECT_EQ(ReadFile(node.root() / "done/NEWS.ZIP"), "last week's news") << c.name;
        EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{".quillox.lock", "NEWS.ZIP", "t.tic"})) << c.name;
        EXPECT_EQ(ReadFile(node.tic() / "NEWS.ZIP"), "new news") << c.name;
    }
}

// The received file is replaced (another file at the same name) after the
// run read it: the new one is not moved in its place, the pair stays.
TEST(DoneRules, AFileThatChangedSinceItWasReadIsNotMovedInItsPlace) {
    PosterNode node;
    std::filesystem::create_directories(node.root() / "done");
    node.WriteConfig({});
    node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    RunResult run = node.RunThrough("env CHANGED_FILE=" + ShellQuote((node.tic() / "NEWS.ZIP").string()) +
                                        " LD_PRELOAD=" + ShellQuote(LATE_TICKET_SHIM),
                                    Done(node));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output,
                        "Ticket t.tic not moved: its file NEWS.ZIP is another file than the one read; it will be read "
                        "again"))
        << run.output;
    EXPECT_TRUE(ListDirectory(node.root() / "done").empty());
    EXPECT_EQ(ReadFile(node.tic() / "NEWS.ZIP"), "another file");
    EXPECT_TRUE(std::filesystem::exists(node.tic() / "t.tic"));
}

// A run in another PID namespace cleans the inbound while this run's packet
// waits, finished, for its name: the packet's lock, held until the name,
// tells it that the writer lives.
TEST(PacketWriters, ARunInAnotherPidNamespaceNeverRemovesAFinishedPacket) {
    if (geteuid() != 0) GTEST_SKIP() << "not root, so no PID namespace of its own";
    if (!HaveTool("strace")) FAIL() << ToolMissing("strace", "strace");
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    const std::string env = "env LC_ALL=C DOSDRIVE_C=" + ShellQuote(node.root().string()) + " ";
    const std::filesystem::path exitFile = node.root() / "exit.txt";
    // The first renameat2 of a run without --done names its packet: it
    // waits two seconds first.
    // LeakSanitizer (of a sanitizer build) cannot run under a tracer.
    RunIn(node.root(), "{ (" + env + "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -o /dev/null -e inject=renameat2:delay_enter=2000000:when=1 " + QUILLOX_BIN +
                           " >/dev/null 2>&1; echo $? > exit.txt) & sleep 1; " + env + "unshare --pid --fork " +
                           QUILLOX_BIN + " >/dev/null; wait; }");
    EXPECT_EQ(ReadFile(exitFile), "0\n");
    EXPECT_EQ(node.Packets().size(), 2u);
    for (const std::string& entry : ListDirectory(node.inbound()))
        EXPECT_TRUE(entry.ends_with(".pkt")) << entry;
}

// Two tickets of one file with RESETDATE: each lookup re-dates the file,
// and the pair still moves whole.
TEST(DoneRules, TwoTicketsOfOneReDatedFileMoveWithIt) {
    PosterNode node;
    std::filesystem::create_directories(node.root() / "done");
    PosterSetup setup;
    setup.resetDate = "RESETDATE";
    node.WriteConfig(setup);
    node.AddTicket("a.tic", "files", "NEWS.ZIP", "news", 1);
    node.AddTicket("b.tic", "utils", "NEWS.ZIP", "news again", 2);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    RunResult run = node.Run(Done(node));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{"NEWS.ZIP", "a.tic", "b.tic"}))
        << run.output;
}
