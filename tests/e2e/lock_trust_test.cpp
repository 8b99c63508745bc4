// Locks and sequence files that are not what they seem: a hard link planted
// at their names (to a file the run must not widen or cut), a lock that
// anyone may write and that its planter holds, files of users outside the
// node's sharing. Each is refused at once, and its file left as it was.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// The line that refuses the file at where (under the node) as what.
bool SaysRefused(const PosterNode& node, const std::string& output, const std::string& what, const std::string& where,
                 const std::string& why) {
    return HasLine(output, "Not run: the " + what + " " + (node.root() / where).string() + " is refused: " + why +
                               "; remove it (the next run makes a new one of its own)");
}

// --kludges with the node's shared sequence file, and --done.
std::string KludgesAndDone(const PosterNode& node) {
    return "--kludges --sequence " + ShellQuote((node.root() / "serials.seq").string()) + " --done " +
           ShellQuote((node.root() / "done").string());
}

// A node with a ticket to move, a shared ticket directory and a sequence
// file its group shares (the locks of both are widened for the group).
void MakeSharedNode(PosterNode& node) {
    std::filesystem::create_directories(node.root() / "done");
    node.WriteConfig({});
    node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
    WriteFile(node.tic() / "NEWS.ZIP", "n");
    for (const std::filesystem::path& dir : {node.root(), node.root() / "fd", node.root() / "done"})
        chmod(dir.c_str(), 0755);
    chmod(node.tic().c_str(), 0775);
    chmod(node.inbound().c_str(), 0775);
    WriteFile(node.root() / "serials.seq", "00000001\r\n");
    chmod((node.root() / "serials.seq").c_str(), 0660);
}

struct Status {
    unsigned mode = 0;
    unsigned uid = 0, gid = 0;
    long long size = -1;
    bool operator==(const Status&) const = default;
};

Status StatusOf(const std::filesystem::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return {};
    return {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid, static_cast<long long>(st.st_size)};
}

std::ostream& operator<<(std::ostream& out, const Status& s) {
    return out << std::oct << s.mode << std::dec << " " << s.uid << ":" << s.gid << " " << s.size << " bytes";
}

}  // namespace

// A hard link at a lock's name or at the sequence file's, to a file only its
// owner may read: the run neither widens it for the group nor cuts it.
TEST(StateFileTrust, AHardLinkAtALockOrTheSequenceFileIsRefusedAndItsTargetLeftAsItWas) {
    struct Case {
        const char* name;
        const char* at;    // the name the link is planted at, under the node
        const char* what;  // as the refusal says
        int dryRunExit;    // a dry run judges the sequence file and its lock, not the directory's
    };
    const Case cases[] = {
        {"the ticket directory's lock", "fd/tic/.quillox.lock", "lock file", 0},
        {"the sequence file's lock", ".serials.seq.lock", "lock file", 5},
        {"the sequence file", "serials.seq", "sequence file", 5},
        {"the inbound's floor", "fd/in/.quillox.seq", "sequence file", 5},
        {"the inbound's floor's lock", "fd/in/.quillox.seq.lock", "lock file", 5},
    };
    std::string skipped;
    for (const Case& c : cases) {
        PosterNode node;
        MakeSharedNode(node);
        const std::filesystem::path secret = node.root() / "secret";
        const std::string text = "only its owner reads this\n";
        WriteFile(secret, text);
        chmod(secret.c_str(), 0600);
        std::filesystem::remove(node.root() / c.at);
        if (link(secret.c_str(), (node.root() / c.at).c_str()) != 0) {
            skipped += std::string(" ") + c.name + " (the kernel refuses the hard link: " + std::strerror(errno) + ");";
            continue;
        }
        const Status before = StatusOf(secret);
        EXPECT_EQ(node.Run("--dry-run " + KludgesAndDone(node)).exitCode, c.dryRunExit) << c.name;
        RunResult run = node.Run(KludgesAndDone(node));
        EXPECT_EQ(run.exitCode, 5) << c.name << "\n" << run.output;
        EXPECT_TRUE(SaysRefused(node, run.output, c.what, c.at, "it has other names (hard links)")) << c.name << "\n"
                                                                                                    << run.output;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << c.name;
        EXPECT_EQ(StatusOf(secret), before) << c.name;
        EXPECT_EQ(ReadFile(secret), text) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Files that a user outside the node's sharing could have planted: refused
// at once (never waited on for a minute), while a member's shared lock is
// taken.
TEST(StateFileTrust, ALockOrSequenceFileOutsideTheNodesSharingIsRefusedAtOnce) {
    struct Case {
        const char* name;
        bool needsRoot;   // the file is nobody's
        const char* at;   // under the node
        unsigned mode;    // the planted file's
        bool held;        // its planter holds it locked
        const char* why;  // "" when it is taken
        const char* what;
    };
    const Case cases[] = {
        {"a lock that everyone may write, held by its planter", false, "fd/tic/.quillox.lock", 0666, true,
         "users outside its group may write it", "lock file"},
        {"another user's lock that its group may not write", true, "fd/tic/.quillox.lock", 0600, false,
         "a user outside the node's sharing owns it", "lock file"},
        {"another user's sequence file", true, "serials.seq", 0644, false, "a user outside the node's sharing owns it",
         "sequence file"},
        {"another user's file at the inbound's floor", true, "fd/in/.quillox.seq", 0644, false,
         "a user outside the node's sharing owns it", "sequence file"},
        {"a lock of a member of its group that its group may write", true, "fd/tic/.quillox.lock", 0660, false, "",
         "lock file"},
    };
    const bool root = geteuid() == 0;
    struct passwd* nobody = getpwuid(65534);
    std::string skipped;
    for (const Case& c : cases) {
        if (c.needsRoot && !root) {
            skipped += std::string(" ") + c.name + " (not root, so no other user);";
            continue;
        }
        if (root && (nobody == nullptr || nobody->pw_gid != 65534)) {
            skipped += std::string(" ") + c.name + " (no user 65534 of group 65534 here);";
            continue;
        }
        PosterNode node;
        MakeSharedNode(node);
        const std::filesystem::path planted = node.root() / c.at;
        std::filesystem::remove(planted);
        // Planted by another user when there is one to run as.
        const std::filesystem::path into = planted.parent_path();
        const Status directory = StatusOf(into);
        chmod(into.c_str(), 0777);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", c.mode);
        RunResult plant =
            RunIn(node.root(), std::string(root ? kAsNobody : "") + " sh -c " +
                                   ShellQuote(std::string("umask 0; : > ") + c.at + "; chmod " + mode + " " + c.at));
        ASSERT_EQ(plant.exitCode, 0) << c.name;
        chmod(into.c_str(), directory.mode);
        const Status before = StatusOf(planted);
        int holder = -1;
        if (c.held) {
            holder = open(planted.c_str(), O_RDONLY);
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0) << c.name;
        }
        // The guard only ends a run that waits on the lock.
        RunResult run = node.RunThrough("timeout 30", KludgesAndDone(node));
        if (holder >= 0) close(holder);
        if (*c.why == '\0') {
            EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
            EXPECT_EQ(node.Packets().size(), 1u) << c.name;
            continue;
        }
        EXPECT_EQ(run.exitCode, 5) << c.name << " (124: it waited)\n" << run.output;
        EXPECT_TRUE(SaysRefused(node, run.output, c.what, c.at, c.why)) << c.name << "\n" << run.output;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        EXPECT_EQ(StatusOf(planted), before) << c.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}
