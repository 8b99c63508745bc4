// The poster on a host shared with other users, other programs and bad
// luck: links planted where it writes, runs killed half-way, closed or full
// standard descriptors, odd names in the ticket directory, FIFOs, files that
// nobody may write, and runs that could do nothing.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

// Nothing but finished packets (regular files, not links) in the inbound.
void ExpectOnlyFinishedPackets(const PosterNode& node, const std::string& name) {
    for (const std::string& entry : ListDirectory(node.inbound())) {
        EXPECT_TRUE(entry.ends_with(".pkt") && entry.size() == 12) << name << ": " << entry;
        struct stat st {};
        lstat((node.inbound() / entry).c_str(), &st);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name << ": " << entry << " is no regular file";
    }
}

// A packet as the poster finishes it: a 58-byte header, the terminator.
void ExpectCompletePacket(const std::string& bytes, const std::string& name) {
    EXPECT_GE(bytes.size(), 60u) << name;
    EXPECT_TRUE(bytes.ends_with(std::string(2, '\0'))) << name;
    EXPECT_EQ(bytes.substr(18, 2), std::string("\x02\x00", 2)) << name << ": packet type";
}

bool RunningAsRoot() { return geteuid() == 0; }

// Runs the poster as the user nobody (from root).
const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// Lets every user into the node, and nobody write into the inbound.
void OpenNodeToEveryone(const PosterNode& node) {
    for (const std::filesystem::path& dir : {node.root(), node.root() / "fd", node.tic()}) chmod(dir.c_str(), 0755);
    chmod(node.inbound().c_str(), 0777);
}

std::string Stat(const std::filesystem::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "missing";
    return std::to_string(st.st_mode) + "/" + std::to_string(st.st_size) + "/" + std::to_string(st.st_mtime);
}

}  // namespace

TEST(SharedHost, LinksPlantedWhereThePosterWritesAreNeverFollowed) {
    struct Case {
        const char* name;
        bool atTemporaryNames;  // for the next process numbers, in the old and new forms
        bool atPacketName;      // at 51070E05.pkt itself, pointing at a file or nowhere
        bool dangling;
    } cases[] = {
        {"temporary names", true, false, false},
        {"the packet name, to a file", false, true, false},
        {"the packet name, dangling", false, true, true},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("t.tic", "files", "A.ZIP", "a", 1);
        std::filesystem::path victim = node.root() / "victim";
        if (!c.dangling) WriteFile(victim, "precious");
        const std::string before = Stat(victim);
        if (c.atTemporaryNames) {
            int next = 0;
            std::ifstream("/proc/sys/kernel/ns_last_pid") >> next;
            for (int pid = next; pid < next + 300; ++pid) {
                std::string base = ".51070E05.pkt." + std::to_string(pid);
                std::filesystem::create_symlink(victim, node.inbound() / (base + ".tmp"));
                std::filesystem::create_symlink(victim, node.inbound() / (base + ".aaaaaaaa.tmp"));
            }
        }
        if (c.atPacketName) std::filesystem::create_symlink(victim, node.inbound() / "51070E05.pkt");
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_EQ(Stat(victim), before) << c.name << ": the link's target was touched";
        if (!c.dangling) {
            EXPECT_EQ(ReadFile(victim), "precious") << c.name;
        }
        std::filesystem::path packet = node.inbound() / (c.atPacketName ? "51070E06.pkt" : "51070E05.pkt");
        struct stat st {};
        ASSERT_EQ(lstat(packet.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 0777, 0644u & ~0022u) << c.name;
        ExpectCompletePacket(ReadFile(packet), c.name);
    }
}

// A run killed while it writes its packet leaves its temporary file; the
// next run removes that one and nothing else that only looks alike.
TEST(SharedHost, ARunKilledHalfWayIsCleanedUpByTheNextRun) {
    PosterNode node;
    node.WriteConfig({});
    // Enough screen text for the poster to block on a pipe nobody reads,
    // after it has created its packet.
    for (int i = 0; i < 600; ++i)
        node.AddTicket("t" + std::to_string(i) + ".tic", "files", "F" + std::to_string(i) + ".ZIP",
                       std::string(250, 'd'), i);
    const std::string pidFile = (node.root() / "pid").string();
    std::string command = "cd " + ShellQuote(node.root().string()) +
                          " && env TZ=UTC LC_ALL=C DOSDRIVE_C=" + ShellQuote(node.root().string()) + " sh -c " +
                          ShellQuote("echo $$ > " + ShellQuote(pidFile) + "; exec " QUILLOX_BIN);
    FILE* unread = popen(command.c_str(), "r");
    ASSERT_NE(unread, nullptr);
    std::string temporary;
    for (int wait = 0; wait < 500 && temporary.empty(); ++wait) {
        for (const std::string& entry : ListDirectory(node.inbound()))
            if (entry.ends_with(".tmp")) temporary = entry;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    pclose(unread);
    ASSERT_FALSE(temporary.empty()) << "the poster made no temporary packet";
    ASSERT_TRUE(std::filesystem::exists(node.inbound() / temporary));
    EXPECT_TRUE(temporary.starts_with(".") && temporary.find(".pkt." + std::to_string(pid) + ".") != std::string::npos)
        << temporary;

    // Look-alikes that are not a dead poster's own.
    const std::string alive = std::to_string(getpid());
    const std::vector<std::string> others = {
        ".51070E05.pkt." + alive + ".abcdefgh.tmp",  // its process lives
        ".51070E05.pkt.99999999.tmp",                // no random part
        ".quillox.cfg.99999999.abcdefgh.tmp",        // not a packet's
        "x.51070E05.pkt.99999999.abcdefgh.tmp",      // not hidden
        ".51070E05.pkt.99999999.abcdefgh.tmpx",
        ".51070E05.pkt.99999999.ABCDEFGH.tmp",
        "51070E01.pkt",
    };
    for (const std::string& other : others) WriteFile(node.inbound() / other, "someone else's");
    // A writer whose process number means nothing here (another PID
    // namespace, another host) holds its file locked.
    const std::string locked = ".51070E05.pkt.99999998.lockedby.tmp";
    WriteFile(node.inbound() / locked, "being written");
    int lockedFd = open((node.inbound() / locked).c_str(), O_RDONLY);
    ASSERT_EQ(flock(lockedFd, LOCK_EX), 0);
    // Another user's file, its process gone: not ours to remove.
    const std::string foreign = ".51070E05.pkt.99999997.foreignn.tmp";
    WriteFile(node.inbound() / foreign, "another user's");
    bool foreignOwned = RunningAsRoot() && chown((node.inbound() / foreign).c_str(), 65534, 65534) == 0;

    RunResult run = node.Run();
    close(lockedFd);
    EXPECT_EQ(ReadFile(node.inbound() / locked), "being written");
    if (foreignOwned) {
        EXPECT_EQ(ReadFile(node.inbound() / foreign), "another user's");
    }
    EXPECT_EQ(run.exitCode, 0) << run.output.substr(run.output.size() - 500);
    EXPECT_FALSE(std::filesystem::exists(node.inbound() / temporary)) << temporary;
    for (const std::string& other : others) EXPECT_EQ(ReadFile(node.inbound() / other), "someone else's") << other;
    EXPECT_EQ(node.Packets().size(), 2u);
}

// Whatever standard output is, the exit code and the inbound agree: 0 and a
// complete packet, or an error and no packet.
TEST(SharedHost, StandardDescriptorsClosedOrFullAndTheExitCodeTellsTheTruth) {
    std::string reference;
    {
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("t.tic", "files", "A.ZIP", "a", 1);
        ASSERT_EQ(node.Run().exitCode, 0);
        reference = ReadFile(node.inbound() / "51070E05.pkt");
    }
    struct Case {
        const char* name;
        const char* shell;  // run before the poster
        int tickets;
        int exitCode;
    } cases[] = {
        {"standard output closed", "exec >&-;", 1, 0},
        {"all three closed", "exec <&- >&- 2>&-;", 1, 0},
        {"standard output on a full device, small run", "exec >/dev/full;", 1, 101},
        {"standard output on a full device, large run", "exec >/dev/full;", 300, 101},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("t.tic", "files", "A.ZIP", "a", 1);
        for (int i = 1; i < c.tickets; ++i)
            node.AddTicket("u" + std::to_string(i) + ".tic", "more", "B.ZIP", std::string(200, 'b'), 1 + i);
        RunResult run = node.RunAfter(c.shell);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        ExpectOnlyFinishedPackets(node, c.name);
        if (c.exitCode == 0) {
            ASSERT_EQ(node.Packets().size(), 1u) << c.name;
            EXPECT_EQ(ReadFile(node.inbound() / "51070E05.pkt"), reference) << c.name;
        } else {
            EXPECT_TRUE(node.Packets().empty()) << c.name;
        }
    }
}

// A name in the ticket directory is the name of that one entry: never a
// path, a drive or a way out of the directory.
TEST(SharedHost, OddTicketNamesAreTheEntriesTheyName) {
    PosterNode node;
    node.WriteConfig({});
    auto ticket = [](const std::string& area) {
        return "Area " + area + "\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile A.ZIP\r\nDesc d\r\n";
    };
    std::filesystem::create_directories(node.tic() / "sub");
    WriteFile(node.tic() / "x\\y.tic", ticket("BACKSLASH"));
    WriteFile(node.tic() / "sub\\..\\..\\secret.tic", ticket("CLIMBER"));
    WriteFile(node.root() / "fd" / "secret.tic", ticket("SECRET"));
    WriteFile(node.tic() / "C:z.tic", ticket("COLON"));
    WriteFile(node.tic() / "cr\rlf\n.tic", ticket("LINES"));
    // A link to a ticket: followed when it is the node's own, never when
    // someone else planted it.
    WriteFile(node.root() / "own.tic", ticket("OWNLINK"));
    std::filesystem::create_symlink(node.root() / "own.tic", node.tic() / "own.tic");
    WriteFile(node.root() / "secret", ticket("PLANTED"));
    chmod((node.root() / "secret").c_str(), 0600);
    std::filesystem::create_symlink(node.root() / "secret", node.tic() / "planted.tic");
    bool planted = RunningAsRoot() && lchown((node.tic() / "planted.tic").c_str(), 65534, 65534) == 0;
    WriteFile(node.root() / "z.tic", ticket("DRIVE"));
    RunResult run = node.Run();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(node.Packets().size(), 1u) << run.output;
    std::string packet = ReadFile(node.inbound() / node.Packets()[0]);
    // The name's CR and LF move no cursor on the sysop's terminal.
    EXPECT_NE(run.output.find("\r\nReading cr?lf?.tic from disk\r\n"), std::string::npos) << run.output;
    for (const char* area : {"BACKSLASH", "CLIMBER", "COLON", "LINES", "OWNLINK"})
        EXPECT_NE(run.output.find(std::string("Received in area ") + area), std::string::npos) << area;
    if (planted) {
        EXPECT_EQ(run.output.find("PLANTED"), std::string::npos) << "a planted link was followed";
        EXPECT_EQ(packet.find("PLANTED"), std::string::npos);
    }
    for (const char* area : {"SECRET", "DRIVE"}) {
        EXPECT_EQ(run.output.find(area), std::string::npos) << area << " was read from outside";
        EXPECT_EQ(packet.find(area), std::string::npos) << area;
    }
}

TEST(SharedHost, AReceivedFileReachedThroughALinkIsAnnouncedButNeverReDated) {
    PosterNode node;
    PosterSetup setup;
    setup.resetDate = "RESETDATE";
    node.WriteConfig(setup);
    WriteFile(node.root() / "elsewhere.zip", std::string(777, 'e'));
    SetArrival(node.root() / "elsewhere.zip", 5);
    std::filesystem::create_symlink(node.root() / "elsewhere.zip", node.tic() / "linked.zip");
    WriteFile(node.tic() / "plain.zip", "p");
    SetArrival(node.tic() / "plain.zip", 5);
    node.AddTicket("1.tic", "files", "LINKED.ZIP", "through a link", 1);
    node.AddTicket("2.tic", "files", "PLAIN.ZIP", "a file", 2);
    RunResult run = node.Run();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("LINKED.ZIP  (777 Bytes)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("LINKED.ZIP is a link: its date is left as it is"), std::string::npos) << run.output;
    struct stat st {};
    stat((node.root() / "elsewhere.zip").c_str(), &st);
    EXPECT_EQ(st.st_mtime, 1700000005) << "the link's target was re-dated";
    stat((node.tic() / "plain.zip").c_str(), &st);
    EXPECT_NE(st.st_mtime, 1700000005) << "a plain file is still re-dated";
}

// A FIFO, a device or a socket is no configuration and no exclusion list:
// it counts as missing, and nothing waits on it.
TEST(SharedHost, SpecialFilesAreNotReadAsConfigurationOrExclusionList) {
    struct Case {
        const char* name;
        const char* configuration;  // "" for quillox.cfg
        bool fifoConfiguration;
        bool fifoExclusions;
        int exitCode;
    } cases[] = {
        {"quillox.cfg is a FIFO", "", true, false, 2},
        {"the named configuration is a device", "/dev/zero", false, false, 2},
        {"nopost.ctl is a FIFO", "", false, true, 0},
    };
    for (const Case& c : cases) {
        PosterNode node;
        if (c.fifoConfiguration) {
            ASSERT_EQ(mkfifo((node.root() / "quillox.cfg").c_str(), 0644), 0);
        } else {
            node.WriteConfig({});
        }
        if (c.fifoExclusions) {
            ASSERT_EQ(mkfifo((node.root() / "nopost.ctl").c_str(), 0644), 0);
        }
        node.AddTicket("t.tic", "files", "A.ZIP", "a", 1);
        RunResult run = node.RunThrough("timeout -s KILL 20", c.configuration);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        if (c.exitCode == 2) {
            EXPECT_NE(run.output.find(" was not found"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(node.Packets().size(), 1u) << c.name;
        }
    }
}

// Read-only is what nobody may write: no write bit at all, even for root,
// a read-only bit in the stored DOS attributes, or a file this user may not
// write; the poster then refuses to re-date it.
TEST(SharedHost, FilesNobodyMayWriteAreReadOnlyForReDating) {
    struct Case {
        const char* name;
        unsigned mode;
        bool asNobody;
        bool nobodysFile;  // else the test's
        int exitCode;
        unsigned storedAttributes = 0;  // user.DOSATTRIB, when not 0
        const char* sambaVersion = "";  // stored as Samba packs it, of this info version, else as "0x21"
    } cases[] = {
        // Stored attributes add to what the host says, never take it away.
        {"no write bit, stored attributes say archive only", 0444, false, false, 5, 0x20},
        {"a write bit, stored attributes say read-only", 0644, false, false, 5, 0x21},
        {"a write bit, Samba's info 3 says read-only", 0644, false, false, 5, 0x21, "3"},
        {"a write bit, Samba's info 4 says read-only", 0644, false, false, 5, 0x21, "4"},
        {"a write bit, Samba's info 5 says read-only", 0644, false, false, 5, 0x21, "5"},
        {"a write bit, Samba's info 5 says archive only", 0644, false, false, 0, 0x20, "5"},
        {"no write bit, run by the owner", 0444, false, false, 5},
        {"the owner's own file", 0644, false, false, 0},
        {"another user's file", 0644, true, false, 5},
        {"the running user's own file", 0644, true, true, 0},
        {"no write bit on the running user's own file", 0444, true, true, 5},
        // Writable, but a stamp is only the owner's (or root's) to set.
        {"another user's file that all may write", 0666, true, false, 5},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if (c.asNobody && !RunningAsRoot()) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        PosterSetup setup;
        setup.resetDate = "RESETDATE";
        node.WriteConfig(setup);
        node.AddTicket("t.tic", "files", "A.ZIP", "a", 1);
        WriteFile(node.tic() / "a.zip", "a");
        SetArrival(node.tic() / "a.zip", 5);
        // The attributes first: an ordinary user may not set them on a file without a write bit.
        std::optional<std::string> samba;
        if (*c.sambaVersion != '\0') {
            samba = SambaDosAttrib(c.sambaVersion, c.storedAttributes);
            if (!samba) {
                ADD_FAILURE() << SambaMissing();
                continue;
            }
        }
        if (c.storedAttributes != 0 && !(samba ? SetDosAttribValue(node.tic() / "a.zip", *samba)
                                               : SetDosAttrib(node.tic() / "a.zip", c.storedAttributes))) {
            skipped += std::string(" ") + c.name + " (no user extended attributes here);";
            continue;
        }
        chmod((node.tic() / "a.zip").c_str(), c.mode);
        if (c.nobodysFile) {
            ASSERT_EQ(chown((node.tic() / "a.zip").c_str(), 65534, 65534), 0);
        }
        OpenNodeToEveryone(node);
        RunResult run = node.RunThrough(c.asNobody ? kAsNobody : "");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        ExpectOnlyFinishedPackets(node, c.name);
        struct stat st {};
        stat((node.tic() / "a.zip").c_str(), &st);
        if (c.exitCode == 5) {
            EXPECT_NE(run.output.find("Runtime error 5 at ReadTicket"), std::string::npos) << c.name;
            EXPECT_TRUE(node.Packets().empty()) << c.name;
            EXPECT_EQ(st.st_mtime, 1700000005) << c.name;
        } else {
            EXPECT_EQ(node.Packets().size(), 1u) << c.name;
            EXPECT_NE(st.st_mtime, 1700000005) << c.name << ": not re-dated";
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to run as:" << skipped;
}

// A ticket that Samba marked hidden (as it packs the value, of each info
// version it writes) is no ticket; the one beside it is announced.
TEST(SharedHost, TicketsThatSambaMarkedHiddenAreNotRead) {
    for (const char* version : {"3", "4", "5"}) {
        std::optional<std::string> hidden = SambaDosAttrib(version, 0x22);
        ASSERT_TRUE(hidden) << SambaMissing();
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("seen.tic", "files", "SEEN.ZIP", "announced", 1);
        node.AddTicket("hidden.tic", "files", "HIDDEN.ZIP", "kept-from-view", 2);
        if (!SetDosAttribValue(node.tic() / "hidden.tic", *hidden))
            GTEST_SKIP() << "no user extended attributes on this file system";
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, 0) << version << "\n" << run.output;
        ASSERT_EQ(node.Packets().size(), 1u) << version;
        std::string packet = ReadFile(node.inbound() / node.Packets()[0]);
        EXPECT_NE(packet.find("announced"), std::string::npos) << version;
        EXPECT_EQ(packet.find("kept-from-view"), std::string::npos) << version << ": the hidden ticket was read";
    }
}

// Under a mailer or cron nobody reads the screen: a run that could read no
// configuration or no ticket directory says so in its exit code.
TEST(SharedHost, ARunThatCouldDoNothingEndsWithTheDosError) {
    struct Case {
        const char* name;
        bool configUnreadable;
        bool ticketsUnreadable;
        bool ticketsMissing;
        int exitCode;
        const char* message;
    } cases[] = {
        {"configuration nobody may read", true, false, false, 5, "The configuration file quillox.cfg was not found"},
        {"ticket directory nobody may read", false, true, false, 5, "No Tic files were found in directory :  "},
        {"ticket directory missing", false, false, true, 3, "No Tic files were found in directory :  "},
    };
    std::string skipped;
    for (const Case& c : cases) {
        bool needsOtherUser = c.configUnreadable || c.ticketsUnreadable;
        if (needsOtherUser && !RunningAsRoot()) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("t.tic", "files", "A.ZIP", "a", 1);
        OpenNodeToEveryone(node);
        if (c.configUnreadable) chmod((node.root() / "quillox.cfg").c_str(), 0600);
        if (c.ticketsUnreadable) chmod(node.tic().c_str(), 0700);
        if (c.ticketsMissing) std::filesystem::remove_all(node.tic());
        RunResult run = node.RunThrough(needsOtherUser ? kAsNobody : "");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("Runtime error"), std::string::npos) << c.name;
        EXPECT_TRUE(ListDirectory(node.inbound()).empty()) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to run as:" << skipped;
}

// A mailer starts the poster in "/": nopost.ctl is then found beside the
// configuration named on the command line (beside the name as given, not
// beside what a link there leads to).
TEST(SharedHost, ExclusionsBesideTheConfigurationCountWhenTheCurrentDirectoryHasNone) {
    struct Case {
        const char* name;
        const char* configArg;  // relative to the node
        const char* nopostIn;   // directory of nopost.ctl, relative to the node
        bool configIsLink;      // etc/quillox.cfg -> ../real/quillox.cfg
        bool excluded;
    } cases[] = {
        {"beside the configuration", "etc/quillox.cfg", "etc", false, true},
        {"nowhere", "etc/quillox.cfg", "", false, false},
        {"beside a link's target only", "etc/quillox.cfg", "real", true, false},
        {"beside the link itself", "etc/quillox.cfg", "etc", true, true},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "etc");
        std::filesystem::create_directories(node.root() / "real");
        node.WriteConfig({}, c.configIsLink ? "real/quillox.cfg" : c.configArg);
        if (c.configIsLink) std::filesystem::create_symlink("../real/quillox.cfg", node.root() / c.configArg);
        if (*c.nopostIn) WriteFile(node.root() / c.nopostIn / "nopost.ctl", "FILES\r\n");
        node.AddTicket("t.tic", "files", "A.ZIP", "a", 1);
        RunResult run = node.RunThrough("", ShellQuote((node.root() / c.configArg).string()), "/");
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        ASSERT_EQ(node.Packets().size(), 1u) << c.name;
        std::size_t size = ReadFile(node.inbound() / node.Packets()[0]).size();
        if (c.excluded) {
            EXPECT_EQ(size, 60u) << c.name;
        } else {
            EXPECT_GT(size, 60u) << c.name;
        }
    }
}
