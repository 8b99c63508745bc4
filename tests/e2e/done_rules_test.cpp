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
        {"a Size that is no number", "NEWS.ZIP", "Size five\r\n", "cannot be checked: the ticket's Size is no number"},
        {"a CRC that does not match", "NEWS.ZIP", "Size 5\r\nCrc DEADBEEF\r\n",
         "has the CRC-32 3610A686, the ticket says DEADBEEF (it may still be arriving)"},
        {"Size and Crc with tabs, small letters and trailing blanks", "NEWS.ZIP", "size\t \t5  \r\ncRc  3610a686\t\r\n",
         ""},
        {"a Crc with its leading zeros dropped", "ZERO.ZIP", "Crc 1685F0\r\n", ""},
        // Another name of a file the run reads for itself.
        {"the configuration", "quillox.cfg", "", "is a file this program reads, never taken as a received file"},
        {"the exclusion list", "nopost.ctl", "", "is a file this program reads, never taken as a received file"},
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
            if (name == "quillox.cfg" || name == "nopost.ctl") {
                if (name == "nopost.ctl") WriteFile(node.root() / name, "NOTHING\r\n");
                std::filesystem::create_hard_link(node.root() / name, node.inbound() / name);
            } else if (name == "OTHER.TIC") {
                // A ticket itself, whose own file has not arrived.
                WriteFile(node.inbound() / name, "Area files\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile MISSING.ZIP\r\n");
            } else {
                WriteFile(node.inbound() / name, name == "ZERO.ZIP" ? "x31" : "hello");
            }
            std::vector<std::string> before = ListDirectory(node.inbound());
            RunResult run = node.Run((positional ? "--positional " : "") + Done(node));
            EXPECT_EQ(run.exitCode, 0) << label << "\n" << run.output;
            if (*c.why == '\0') {
                EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{c.fileName, "t.tic"}))
                    << label;
                EXPECT_NE(node.AllPackets().find(std::string("Filename    :  ") + c.fileName), std::string::npos)
                    << label;
                continue;
            }
            EXPECT_TRUE(HasLine(run.output, "Ticket t.tic waits: its file " + std::string(c.fileName) + " " + c.why))
                << label << "\n"
                << run.output;
            EXPECT_TRUE(node.Packets().empty()) << label;
            EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << label;
            before.insert(before.begin(), ".quillox.lock");
            EXPECT_EQ(ListDirectory(node.inbound()), before) << label;
        }
    }
}

// A ticket that cannot be filed (empty, no Area line, no plain file name:
// cut off anywhere) may be a copy still being written: younger than a
// minute it waits; older, it is moved as unusable.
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
        {"a young ticket cut off in its File keyword", "Area ANNOUNCE\r\nFi", true,
         "Ticket t.tic waits: its file name is no plain name, and younger than a minute (it may still be being "
         "written)"},
        {"a young ticket with no File line yet", "Area ANNOUNCE\r\n", true,
         "Ticket t.tic waits: its file name is no plain name, and younger than a minute (it may still be being "
         "written)"},
        {"an old ticket cut off in its File keyword", "Area ANNOUNCE\r\nFi", false,
         "Ticket t.tic skipped: its file name is no plain name"},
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
        EXPECT_EQ(std::filesystem::exists(node.root() / "done/bad/t.tic"), !c.young) << c.name;
    }
}

// A new WEEKLY.ZIP every week under the same ticket name: each is
// announced with its own size; the newest file keeps the name in the --done
// directory and every ticket there names a file there.
TEST(DoneRules, TheSameNamesInThreeMailSessionsKeepTheDoneDirectoryWhole) {
    // Short names, and names so long that a numbered or hidden name of
    // them must be cut to fit in a directory entry.
    const std::string longTicket(251, 't'), longFile(251, 'f');
    struct Case {
        std::string ticket, file;
        std::vector<std::string> done;  // the --done directory at the end
        std::string third;              // the third week's ticket there
    } cases[] = {
        {"weekly.tic", "WEEKLY.ZIP", {"WEEKLY.ZIP", "weekly.1.tic", "weekly.2.tic", "weekly.tic"}, "weekly.2.tic"},
        {longTicket + ".tic",
         longFile + ".zip",
         {longFile + ".zip", longTicket.substr(0, 249) + ".1.tic", longTicket.substr(0, 249) + ".2.tic",
          longTicket + ".tic"},
         longTicket.substr(0, 249) + ".2.tic"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        node.WriteConfig({});
        const std::string weeks[] = {"12345", "123456789", "1234567"};
        for (int week = 0; week < 3; ++week) {
            node.AddTicket(c.ticket, "files", c.file, "week " + std::to_string(week + 1), week);
            WriteFile(node.tic() / c.file, weeks[week]);
            RunResult run = node.Run(Done(node));
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(
                run.output.find("Filename    :  " + c.file + "  (" + std::to_string(weeks[week].size()) + " Bytes)"),
                std::string::npos)
                << run.output;
            EXPECT_EQ(run.output.find("not moved"), std::string::npos) << run.output;
        }
        EXPECT_EQ(node.Packets().size(), 3u);
        EXPECT_EQ(ListDirectory(node.root() / "done"), c.done);
        EXPECT_EQ(ReadFile(node.root() / "done" / c.file), weeks[2]);
        EXPECT_NE(ReadFile(node.root() / "done" / c.third).find("week 3"), std::string::npos);
        EXPECT_TRUE(ListDirectory(node.tic()) == std::vector<std::string>{".quillox.lock"}) << c.ticket;
    }
}

// Locks are files of our own: another user's shared flock on the ticket
// directory or on the sequence file stops nothing; the lock files are the
// node's only (0600, 0660 in a group-writable directory).
TEST(DoneRules, AnotherUsersLockOnTheDirectoryOrTheSequenceFileStopsNothing) {
    // The directory's lock follows the directory; the sequence file's lock
    // follows the sequence file (a file the group shares under umask 002),
    // and a 0600 lock of an earlier run is widened once the file is shared.
    struct Case {
        bool groupWritable;  // the ticket directory and the node
        const char* umask;   // for the run that makes the sequence file
        bool shareLater;     // the sequence file made 0660 after the first run
        unsigned directoryLock, sequenceLock;
    } cases[] = {
        {false, "022", false, 0600, 0600},
        {true, "022", false, 0660, 0600},
        {false, "002", false, 0600, 0660},
        {false, "022", true, 0600, 0660},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        node.WriteConfig({});
        OpenNodeToEveryone(node);
        if (c.groupWritable) chmod(node.tic().c_str(), 0775);
        if (c.groupWritable) chmod(node.root().c_str(), 0775);
        // A first run makes the sequence file, one that the node shares.
        const std::filesystem::path sequence = node.root() / "serials.seq";
        const std::string kludges = "--kludges --sequence " + ShellQuote(sequence.string()) + " ";
        ASSERT_EQ(node.RunScript(std::string("umask ") + c.umask + "; exec " + QUILLOX_BIN + " " + kludges + Done(node))
                      .exitCode,
                  0);
        // The sysop gives the file to the node's group (root only), or
        // shares it later: the next run's lock follows.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(sequence.c_str(), static_cast<uid_t>(-1), 65534), 0);
        }
        if (c.shareLater) chmod(sequence.c_str(), 0660);
        ASSERT_EQ(node.Run(kludges + Done(node)).exitCode, 0);
        EXPECT_EQ(ModeOf(node.tic() / ".quillox.lock"), c.directoryLock) << c.umask;
        EXPECT_EQ(ModeOf(node.root() / ".serials.seq.lock"), c.sequenceLock) << c.umask;
        if (geteuid() != 0) continue;
        struct stat file {
        }, lock{};
        stat(sequence.c_str(), &file);
        stat((node.root() / ".serials.seq.lock").c_str(), &lock);
        if (c.sequenceLock == 0660) {
            // A member of the file's group runs too.
            EXPECT_EQ(lock.st_gid, 65534u) << "the lock takes the file's group";
            ASSERT_EQ(chmod(node.inbound().c_str(), 0777), 0);
            ASSERT_EQ(chmod(node.tic().c_str(), 0777), 0);
            RunResult member =
                node.RunScript("exec " + std::string(kAsNobody) + " " + std::string(QUILLOX_BIN) + " " + kludges);
            EXPECT_EQ(member.exitCode, 0) << member.output;
            stat((node.root() / ".serials.seq.lock").c_str(), &lock);
            EXPECT_EQ(lock.st_gid, 65534u) << "the lock takes the file's group";
            std::filesystem::remove_all(node.inbound());
            std::filesystem::create_directories(node.inbound());
            continue;
        }

        node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "n");
        chmod(sequence.c_str(), 0644);
        // Plain processes, no fixed clock: the holders are killed, and a
        // fixed clock leaves its shared memory behind for a killed process.
        // Each holder says when it holds its lock; both must still hold it
        // when the run is over.
        auto holder = [&](const std::filesystem::path& what, const char* mark) {
            return std::string(kAsNobody) + " flock -s " + ShellQuote(what.string()) + " sh -c 'touch " +
                   ShellQuote((node.root() / "done" / mark).string()).substr(0) + "; sleep 4' >/dev/null 2>&1 & ";
        };
        ASSERT_EQ(chmod((node.root() / "done").c_str(), 0777), 0);
        RunResult run =
            RunIn(node.root(), "{ " + holder(node.tic(), ".held-a") + "a=$!; " + holder(sequence, ".held-b") +
                                   "b=$!; n=0; while [ ! -e done/.held-a ] || [ ! -e done/.held-b ]; do "
                                   "n=$((n+1)); [ $n -gt 50 ] && exit 97; sleep 0.1; done; env HOME=" +
                                   ShellQuote(node.root().string()) +
                                   " DOSDRIVE_C=" + ShellQuote(node.root().string()) + " timeout 20 " + QUILLOX_BIN +
                                   " " + kludges + Done(node) + "; rc=$?; kill $a $b || exit 98; wait; exit $rc; }");
        EXPECT_EQ(run.exitCode, 0) << "97: a holder never held its lock, 98: it was gone\n" << run.output;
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
         [](const PosterNode& n) {
             std::filesystem::create_symlink(n.root() / "victim", n.root() / ".serials.seq.lock");
         },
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
        {"a link that another user made on the way", true,
         [](const PosterNode& n, std::optional<SmallFileSystem>&) {
             std::filesystem::create_directories(n.root() / "done/sub");
             std::filesystem::create_symlink("done", n.root() / "link");
             lchown((n.root() / "link").c_str(), 65534, 65534);
             return (n.root() / "link/sub").string();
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
        {"the ticket directory itself", false,
         [](const PosterNode&, std::optional<SmallFileSystem>&) { return std::string("C:\\FD\\TIC\\"); }, 5,
         "it is the ticket directory itself"},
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
        std::string all = node.AllPackets();
        EXPECT_EQ(HasLine(run.output, "Ticket a.tic skipped: it is no longer there as a file"), c.plantedHop)
            << c.name << "\n"
            << run.output;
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
        {"a full --done directory", "", "its file NEWS.ZIP cannot be moved (DOS error 101: the disk is full)"},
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
        const bool full = c.immutable && *c.immutable == '\0';
        if (full) {
            std::system(
                ("dd if=/dev/zero of=" + ShellQuote((node.root() / "done/filler").string()) + " bs=4k 2>/dev/null")
                    .c_str());
        } else if (c.immutable && std::system(("chattr +i " + immutable + " 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "this file system keeps no immutable flag";
        }
        std::string wrapper;
        if (!c.immutable) {
            OpenNodeToEveryone(node);
            chmod(node.tic().c_str(), 01777);
            chown((node.tic() / "NEWS.ZIP").c_str(), 65534, 65534);
            chown((node.root() / "done").c_str(), 65534, 65534);
            wrapper = kAsNobody;
        }
        RunResult run = node.RunThrough(wrapper, Done(node));
        if (c.immutable && !full) std::system(("chattr -i " + immutable).c_str());
        if (full) std::filesystem::remove(node.root() / "done/filler");
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(node.Packets().size(), 1u) << c.name;
        EXPECT_TRUE(HasLineStarting(run.output, "Ticket t.tic not moved: " + std::string(c.why))) << c.name << "\n"
                                                                                                  << run.output;
        EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{"NEWS.ZIP"})) << c.name;
        EXPECT_EQ(ReadFile(node.root() / "done/NEWS.ZIP"), "last week's news") << c.name;
        EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{".quillox.lock", "NEWS.ZIP", "t.tic"}))
            << c.name;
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
                                        " LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)),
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
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    const std::string env = "env LC_ALL=C DOSDRIVE_C=" + ShellQuote(node.root().string()) + " ";
    // The first run stops just before its packet takes its name (the late
    // ticket shim) and says so; the other run goes from start to end
    // meanwhile; only then does the first go on. A run that never stops
    // there says how it ended instead.
    RunResult run = RunIn(
        node.root(), "mkfifo paused go && { (" + env + "PAUSE_AT_PACKET_NAME=" + ShellQuote(node.root().string()) +
                         " LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)) + " " + QUILLOX_BIN +
                         " >/dev/null 2>&1; echo \"exited $?\" > paused) & read first < paused; "
                         "[ \"$first\" = paused ] || { echo \"first run $first before its packet took a name\"; wait; "
                         "exit 97; }; " +
                         env + "unshare --pid --fork " + QUILLOX_BIN +
                         " >/dev/null; echo \"other run exited $?\"; echo > go; read last < paused; "
                         "echo \"first run $last\"; wait; }");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "other run exited 0\nfirst run exited 0\n");
    EXPECT_EQ(node.Packets().size(), 2u) << run.output;
    for (const std::string& entry : ListDirectory(node.inbound())) EXPECT_TRUE(entry.ends_with(".pkt")) << entry;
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

namespace {

// An entry's identity as a record of that form writes it; unknown for no
// path.
std::string IdentityOf(const std::filesystem::path& path, int form) {
    if (path.empty()) return form == 1 ? "- - -" : "- - - - -";
    struct stat st {};
    lstat(path.c_str(), &st);
    std::string id = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " ";
    if (form == 1)
        return id + std::to_string(static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec);
    return id + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
           std::to_string(st.st_mtim.tv_nsec);
}

// A pair of a record: the ticket's and the file's names, and the entries
// whose identities it gives.
struct RecordPair {
    std::string ticket;
    std::filesystem::path ticketEntry;
    std::string file;
    std::filesystem::path fileEntry;
};

}  // namespace

// A record of moves is followed only when it is this user's own, from this
// ticket directory into this --done directory, with our own packet names
// and known entries. One that another user of the node, or another run of
// this user's (another --done directory), is to finish stops the run: its
// tickets, read again, would be announced twice. Any other is named, set
// aside and never followed. Nothing any of them names is moved or removed.
TEST(DoneRules, ARecordOfMovesThisRunDidNotWriteIsNeverFollowed) {
    struct Fields {
        std::string temporary, packet, from, to;
        std::vector<RecordPair> pairs;
    };
    struct Case {
        const char* name;
        std::function<Fields(const PosterNode&, const Fields&)> edit;  // from a record that would be followed
        const char* why;
        bool asNobody = false;  // nobody writes it (into a 1777 ticket directory)
        unsigned mode = 0600;
        bool link = false;   // the record is a link to one of ours elsewhere
        bool stops = false;  // the run stops, the record left in place
    };
    auto same = [](const PosterNode&, const Fields& f) { return f; };
    const Case cases[] = {
        {"another user's record", same, "is not this user's: another user owns it", true, 0600, false, true},
        {"a record others may write", same, "others may write it", false, 0660},
        {"a link to a record", same, "it is a link", false, 0600, true},
        {"moves from elsewhere",
         [](const PosterNode& n, Fields f) {
             f.from = (n.root() / "victim").string();
             f.pairs = {{"passwd", n.root() / "victim/passwd", "shadow", n.root() / "victim/shadow"}};
             return f;
         },
         "its moves are not from the ticket directory"},
        {"moves into another directory",
         [](const PosterNode& n, Fields f) {
             f.to = (n.root() / "loot").string();
             return f;
         },
         "is another run's: its moves go to ", false, 0600, false, true},
        {"packet names outside the inbound",
         [](const PosterNode& n, Fields f) {
             f.temporary = (n.root() / "victim/del1").string();
             f.packet = (n.root() / "victim/del2").string();
             return f;
         },
         "it names a packet that is none of ours"},
        {"a packet name not of our form",
         [](const PosterNode& n, Fields f) {
             f.temporary = (n.inbound() / "keep.me").string();
             f.packet = (n.inbound() / "keep.me2").string();
             return f;
         },
         "it names a packet that is none of ours"},
        {"pairs without identities",
         [](const PosterNode&, Fields f) {
             f.pairs = {{"t.tic", {}, "secret.dat", {}}};
             return f;
         },
         "it names a ticket that is none of ours"},
        {"a pair naming a path",
         [](const PosterNode& n, Fields f) {
             f.pairs = {{"t.tic", n.tic() / "t.tic", "../victim/passwd", n.root() / "victim/passwd"}};
             return f;
         },
         "it names a received file that is none of ours"},
    };
    std::string skipped;
    // Records of both forms: the one written now and the one of the version
    // before, which a run after an upgrade may find.
    for (int form : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE("a record of the form " + std::to_string(form));
            if (c.asNobody && geteuid() != 0) {
                if (form == 1) skipped += std::string(" ") + c.name + ";";
                continue;
            }
            PosterNode node;
            std::filesystem::create_directories(node.root() / "done");
            std::filesystem::create_directories(node.root() / "loot");
            std::filesystem::create_directories(node.root() / "victim");
            node.WriteConfig({});
            for (const char* name : {"passwd", "shadow", "del1", "del2"})
                WriteFile(node.root() / "victim" / name, name);
            WriteFile(node.inbound() / "keep.me", "k");
            WriteFile(node.inbound() / "keep.me2", "k");
            // A young empty ticket waits, and a file that no ticket names: only
            // a record followed would move them.
            WriteFile(node.tic() / "t.tic", "");
            WriteFile(node.tic() / "secret.dat", "s");
            Fields good;
            good.temporary = (node.inbound() / ".0123ABCD.pkt.4242.abcdefgh.tmp").string();
            good.packet = (node.inbound() /
                           (form == 1 ? ".0123ABCD.pkt.4242.abcdefgh.owed" : ".0123ABCD.pkt.4242.abcdefgh.803-2a.owed"))
                              .string();
            good.from = node.tic().string();
            good.to = (node.root() / "done").string();
            good.pairs = {{"t.tic", node.tic() / "t.tic", "secret.dat", node.tic() / "secret.dat"}};
            Fields f = c.edit(node, good);
            std::string text = form == 1 ? "QUILLOX MOVES 1\nTEMPORARY " + f.temporary + "\nPACKET " + f.packet + "\n"
                                         : "QUILLOX MOVES 2\nPACKET " + f.packet + " 1 2 3 4 5 6 7 OWED\n";
            text += "FROM " + f.from + "\nTO " + f.to + "\n";
            for (const RecordPair& pair : f.pairs)
                text += "PAIR " + pair.ticket + " " + IdentityOf(pair.ticketEntry, form) + " " + pair.file + " " +
                        IdentityOf(pair.fileEntry, form) + "\n";
            text += "END\n";
            const std::filesystem::path record = node.tic() / ".quillox.moves";
            if (c.link) {
                WriteFile(node.root() / "record", text);
                std::filesystem::create_symlink(node.root() / "record", record);
            } else if (c.asNobody) {
                OpenNodeToEveryone(node);
                chmod(node.tic().c_str(), 01777);
                WriteFile(node.root() / "record", text);
                chmod((node.root() / "record").c_str(), 0644);
                ASSERT_EQ(
                    RunIn(node.root(), std::string(kAsNobody) + " cp record " + ShellQuote(record.string())).exitCode,
                    0);
            } else {
                WriteFile(record, text);
                chmod(record.c_str(), c.mode);
            }
            RunResult run = node.Run(Done(node));
            if (c.stops) {
                EXPECT_EQ(run.exitCode, 5) << c.name << "\n" << run.output;
                EXPECT_TRUE(
                    HasLineStarting(run.output, "Not run: the record of moves " + record.string() + " " + c.why))
                    << c.name << "\n"
                    << run.output;
                EXPECT_TRUE(std::filesystem::exists(record)) << c.name << ": left for its run";
                EXPECT_TRUE(node.Packets().empty()) << c.name << ": its tickets announced again";
            } else {
                EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
                EXPECT_TRUE(HasLineStarting(run.output,
                                            "The record of moves " + record.string() + " is not followed: " + c.why))
                    << c.name << "\n"
                    << run.output;
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record)))
                    << c.name << ": set aside";
                bool setAside = false;
                for (const std::string& entry : ListDirectory(node.tic()))
                    if (entry.starts_with(".quillox.moves.") && entry.ends_with(".set-aside")) setAside = true;
                EXPECT_TRUE(setAside) << c.name;
            }
            for (const char* name : {"passwd", "shadow", "del1", "del2"})
                EXPECT_EQ(ReadFile(node.root() / "victim" / name), name) << c.name << ": " << name;
            EXPECT_TRUE(std::filesystem::exists(node.inbound() / "keep.me")) << c.name;
            EXPECT_TRUE(std::filesystem::exists(node.inbound() / "keep.me2")) << c.name;
            EXPECT_TRUE(std::filesystem::exists(node.tic() / "t.tic")) << c.name;
            EXPECT_TRUE(std::filesystem::exists(node.tic() / "secret.dat")) << c.name;
            EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << c.name;
            EXPECT_TRUE(ListDirectory(node.root() / "loot").empty()) << c.name;
        }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to write a record:" << skipped;
}

// A run killed the moment its packet has its name leaves its moves
// recorded; the next run finishes them, whatever numbers the file system
// gives its entries: inodes and devices near 2^64, change times near the
// most negative time_t (a preloaded shim gives every stat such numbers).
TEST(DoneRules, ARecordOfMovesHoldsEveryNumberAFileSystemGives) {
    for (bool resetDate : {false, true}) {
        std::string label = resetDate ? "RESETDATE" : "no RESETDATE";
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        PosterSetup setup;
        if (resetDate) setup.resetDate = "RESETDATE";
        node.WriteConfig(setup);
        node.AddTicket("a.tic", "files", "A.ZIP", "first", 1);
        node.AddTicket("b.tic", "files", "B.ZIP", "second", 2);
        WriteFile(node.tic() / "A.ZIP", "a");
        WriteFile(node.tic() / "B.ZIP", "b");
        const std::string shim =
            " LD_PRELOAD=" + ShellQuote(WithFixedClock(std::string(LARGE_NUMBERS_SHIM) + " " + LATE_TICKET_SHIM));
        RunResult killed = node.RunThrough("env KILL_AT_PACKET_NAME=after" + shim, Done(node));
        EXPECT_NE(killed.exitCode, 0) << label << "\n" << killed.output;
        ASSERT_EQ(node.Packets().size(), 1u) << label << "\n" << killed.output;
        ASSERT_TRUE(std::filesystem::exists(node.tic() / ".quillox.moves")) << label;
        RunResult finishing = node.RunThrough("env" + shim, Done(node));
        EXPECT_EQ(finishing.exitCode, 0) << label << "\n" << finishing.output;
        EXPECT_TRUE(HasLineStarting(finishing.output, "Finishing the moves of a run that was stopped: 2 ticket(s)"))
            << label << "\n"
            << finishing.output;
        EXPECT_EQ(node.Packets().size(), 1u) << label << ": announced twice";
        for (const char* name : {"a.tic", "A.ZIP", "b.tic", "B.ZIP"})
            EXPECT_TRUE(std::filesystem::exists(node.root() / "done" / name)) << label << ": " << name;
        EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{".quillox.lock"})) << label;
    }
}

namespace {

// The poster with SWAP_COMMAND run just before its first open of an entry
// named name (the late ticket shim).
RunResult RunSwappingAtOpen(const PosterNode& node, const std::string& name, const std::string& command,
                            const std::string& args) {
    // The guard only ends a run that a FIFO holds for good.
    return node.RunThrough("timeout 60 env SWAP_AT_OPEN=" + ShellQuote(name) + " SWAP_COMMAND=" + ShellQuote(command) +
                               " LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)),
                           args);
}

std::int64_t ModifiedOf(const std::filesystem::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mtime;
}

}  // namespace

// The ticket directory is renamed away (another directory takes its name)
// while the run reads it: the file is re-dated where the run read it, and
// with --done nothing is moved, nor said to be, out of either directory.
// The ticket directory is renamed away in the middle of the moves: what was
// still to move is gone from where the run reads it, and the figures count
// only what moved.
TEST(DoneRules, ATicketDirectoryRenamedDuringTheMovesCountsOnlyWhatMoved) {
    PosterNode node;
    std::filesystem::create_directories(node.root() / "done");
    node.WriteConfig({});
    for (int i = 0; i < 3; ++i) {
        std::string letter(1, static_cast<char>('a' + i));
        std::string file(1, static_cast<char>('A' + i));
        node.AddTicket(letter + ".tic", "files", file + ".ZIP", "d", 2 * i + 1);
        WriteFile(node.tic() / (file + ".ZIP"), file);
        SetArrival(node.tic() / (file + ".ZIP"), 2 * i + 2);
    }
    const std::filesystem::path old = node.root() / "fd/tic.old";
    RunResult run =
        node.RunThrough("timeout 60 env SWAP_AT_RENAME=B.ZIP SWAP_COMMAND=" +
                            ShellQuote("mv " + ShellQuote(node.tic().string()) + " " + ShellQuote(old.string()) +
                                       " && mkdir " + ShellQuote(node.tic().string())) +
                            " LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)),
                        Done(node));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(node.Packets().size(), 1u) << run.output;
    EXPECT_TRUE(HasLine(run.output, "Moved to " + node.root().string() + "/done: 1 ticket(s), 1 received file(s)"))
        << run.output;
    EXPECT_EQ(ListDirectory(node.root() / "done"), (std::vector<std::string>{"A.ZIP", "a.tic"}));
    for (const char* name : {"b.tic", "B.ZIP", "c.tic", "C.ZIP"})
        EXPECT_TRUE(std::filesystem::exists(old / name)) << name;
}

TEST(DoneRules, ATicketDirectoryRenamedDuringTheRunIsActedOnOnlyWhereItWasRead) {
    struct Case {
        const char* name;
        bool resetDate, done;
    };
    const Case cases[] = {
        {"--done", false, true},
        {"RESETDATE and --done", true, true},
        {"RESETDATE", true, false},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        PosterSetup setup;
        if (c.resetDate) setup.resetDate = "RESETDATE";
        node.WriteConfig(setup);
        node.AddTicket("a.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "n");
        SetArrival(node.tic() / "NEWS.ZIP", 2);
        std::int64_t arrived = ModifiedOf(node.tic() / "NEWS.ZIP");
        const std::filesystem::path old = node.root() / "fd/tic.old";
        RunResult run = RunSwappingAtOpen(node, "a.tic",
                                          "mv " + ShellQuote(node.tic().string()) + " " + ShellQuote(old.string()) +
                                              " && mkdir " + ShellQuote(node.tic().string()),
                                          c.done ? Done(node) : "");
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(node.Packets().size(), 1u) << c.name << "\n" << run.output;
        EXPECT_EQ(ModifiedOf(old / "NEWS.ZIP") != arrived, c.resetDate) << c.name;
        if (!c.done) continue;
        EXPECT_TRUE(HasLine(run.output,
                            "Not moved: the ticket directory C:\\FD\\TIC\\ is no longer the one read; its "
                            "tickets will be read again"))
            << c.name << "\n"
            << run.output;
        EXPECT_FALSE(HasLineStarting(run.output, "Moved to")) << c.name << "\n" << run.output;
        EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << c.name;
        EXPECT_TRUE(std::filesystem::exists(old / "a.tic")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(old / "NEWS.ZIP")) << c.name;
    }
}

// An entry replaced between the lookup and the open that uses it: the CRC
// is read only of the file found (never a FIFO, nor a link put in its
// place), and a ticket replaced before its file is re-dated is not moved
// as the one read.
TEST(DoneRules, AnEntryReplacedBetweenItsLookupAndItsUseIsNeverTakenForIt) {
    struct Case {
        const char* name;
        const char* resetDate;
        const char* crcLine;
        std::string command;  // in the ticket directory
        const char* line;     // on the screen
        std::vector<std::string> done;
    };
    const Case cases[] = {
        {"a FIFO in the file's place",
         "",
         "Crc 3610A686\r\n",
         "rm NEWS.ZIP && mkfifo NEWS.ZIP",
         "Ticket t.tic waits: its file NEWS.ZIP cannot be read for its CRC-32: it is no longer the file found",
         {}},
        {"a link to another file in the file's place",
         "",
         "Crc 3610A686\r\n",
         "echo secret > ../secret.txt && ln -sf ../secret.txt NEWS.ZIP",
         "Ticket t.tic waits: its file NEWS.ZIP cannot be read for its CRC-32: it is no longer the file found",
         {}},
        {"another ticket when the file is re-dated",
         "RESETDATE",
         "",
         "printf 'Area files\\r\\nFile NEWS.ZIP\\r\\nDesc never read\\r\\n' > new && mv new t.tic",
         "Ticket t.tic not moved: it is another file than the one read; it will be read again",
         {}},
        {"nothing replaced, re-dated", "RESETDATE", "Crc 3610A686\r\n", "true", "", {"NEWS.ZIP", "t.tic"}},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        PosterSetup setup;
        setup.resetDate = c.resetDate;
        node.WriteConfig(setup);
        WriteFile(node.tic() / "t.tic",
                  "Area files\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile NEWS.ZIP\r\nDesc d\r\n" + std::string(c.crcLine));
        SetArrival(node.tic() / "t.tic", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "hello");
        RunResult run = RunSwappingAtOpen(node, "NEWS.ZIP",
                                          "cd " + ShellQuote(node.tic().string()) + " && " + c.command, Done(node));
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        if (*c.line != '\0') {
            EXPECT_TRUE(HasLine(run.output, c.line)) << c.name << "\n" << run.output;
        }
        EXPECT_EQ(ListDirectory(node.root() / "done"), c.done) << c.name << "\n" << run.output;
    }
}

// Once the packet has its name, a failed write (here the screen's last
// one, on a full disk) is no success: the run reports it and ends with its
// DOS error, the packet stays, and what was left of the moves is finished
// by the next --done run.
TEST(DoneRules, AWriteThatFailsAfterThePacketIsNamedIsReported) {
    auto makeNode = [](PosterNode& node) {
        std::filesystem::create_directories(node.root() / "done");
        node.WriteConfig({});
        for (int i = 1; i <= 2; ++i) {
            std::string file = "F" + std::to_string(i) + ".ZIP";
            node.AddTicket("t" + std::to_string(i) + ".tic", "files", file, "d", i);
            WriteFile(node.tic() / file, "file " + std::to_string(i));
        }
    };
    const std::string strace = "env ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -o ";
    PosterNode counted;
    makeNode(counted);
    const std::filesystem::path log = counted.root() / "writes.log";
    ASSERT_EQ(counted.RunThrough(strace + ShellQuote(log.string()) + " -e trace=write", Done(counted)).exitCode, 0);
    const std::size_t writes = Count(ReadFile(log), "write(");
    ASSERT_GT(writes, 0u);

    PosterNode node;
    makeNode(node);
    RunResult run = node.RunThrough(strace + "/dev/null -e inject=write:error=ENOSPC:when=" + std::to_string(writes),
                                    Done(node) + " 2>" + ShellQuote((node.root() / "stderr").string()));
    EXPECT_EQ(run.exitCode, 101) << run.output;
    EXPECT_TRUE(HasLineStarting(ReadFile(node.root() / "stderr"), "quillox: Runtime error 101 at "))
        << ReadFile(node.root() / "stderr");
    EXPECT_EQ(node.Packets().size(), 1u);
    RunResult next = node.Run(Done(node));
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(node.Packets().size(), 1u) << "nothing is announced twice";
    for (const char* name : {"t1.tic", "t2.tic", "F1.ZIP", "F2.ZIP"})
        EXPECT_TRUE(std::filesystem::exists(node.root() / "done" / name)) << name;
}
