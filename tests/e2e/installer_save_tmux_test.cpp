// The installer's saving and file moving on a host shared with other users
// and with bad luck, typed at on a real terminal (tmux): links planted at
// its temporary names, a configuration kept behind a link or under several
// names, its owner and mode, a directory that takes no new file, and a disk
// that fills while the programs are moved.
#include "tests/support/installer_answers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const std::string kInstall = INSTALL_BIN;
const std::string kRelease = RELEASE_DIR;
// Prefix that runs a command with user and group 65534 and without root's supplementary groups,
// which could otherwise still grant access. Switching users this way needs root.
const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// Twelve lines: two directories, board name, two addresses, echo area, sysop, origin, two
// comments, an empty line for the date reset and one AREA line. SavedNewBoardName counts on this
// layout.
const std::string kConfig =
    "IN\\\r\nIN\\\r\nOld BBS\r\n1:2/3\r\n1:2/4\r\nFILES\r\nSysop\r\nOrigin\r\nc1\r\nc2\r\n\r\nAREA FILES Files\r\n";

// Uses lstat, so a symbolic link is reported as the link itself and not as the file it points to.
// The checks for a regular file and for owners depend on that.
struct stat StatOf(const std::filesystem::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// Runs a re-configuration in dir that keeps every answer but the board's
// name, and saves it; the installer's exit code.
int SaveNewBoardName(const std::filesystem::path& dir, const std::string& wrapper, std::string* screen = nullptr) {
    // The exit code goes to a directory of its own, because callers compare the listing of dir and
    // an extra file there would show up in it.
    TempDir outside;
    const std::filesystem::path exitFile = outside / "exit.txt";
    chmod(outside.path().c_str(), 0755);
    TmuxSession tmux(dir, "LANG=C.UTF-8");
    // The wrapper applies to the installer alone; the echo after the semicolon is run by the
    // pane's own shell, which can write exitFile whatever user the installer ran as.
    tmux.SendKeys(wrapper + " " + ShellQuote(kInstall) + "; echo $? > " + ShellQuote(exitFile.string()), true);
    tmux.SendKeys("Enter");
    // EXPECT and not ASSERT, here and in InstallFirstTime: a fatal assertion returns without a
    // value, which a function returning int cannot do.
    EXPECT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
    tmux.SendKeys("Space");
    for (const char* question :
         {"Enter the full path to your inbound file directory", "Enter the full path to your TIC file directory"}) {
        EXPECT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
        // Enter alone keeps the loaded directory.
        tmux.SendKeys("Enter");
    }
    EXPECT_TRUE(tmux.WaitFor("Enter the Name of your BBS or organisation")) << tmux.Capture();
    tmux.SendKeys("C-y");
    tmux.SendKeys("New BBS", true);
    tmux.SendKeys("Enter");
    KeepTheRemainingAnswersAndSave(tmux);
    // The shell creates the file empty before echo writes to it, so the wait is for content and
    // not for existence.
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) { return !ReadFile(exitFile).empty(); })) << tmux.Capture();
    if (screen != nullptr) *screen = tmux.Capture();
    // Stays -1, which is no exit status a shell reports, if there is nothing to read.
    int code = -1;
    std::ifstream(exitFile) >> code;
    return code;
}

// A first-time installation from a copy of the release folder in dir into
// installDir, every answer kept but the two directories (dir/fd/in); the
// text the screen must show on the way, if any. The exit code.
int InstallFirstTime(const std::filesystem::path& dir, const std::filesystem::path& installDir,
                     const std::string& onTheWay = "") {
    std::filesystem::create_directories(dir / "fd/in");
    // The installer moves programs out of the folder it is started from, so it gets a copy;
    // kRelease stays whole for the comparisons made afterwards.
    std::filesystem::copy(kRelease, dir / "release");
    TmuxSession tmux(dir / "release", "LANG=C.UTF-8");
    tmux.SendKeys("./Install.exe; echo \"$?\" > ../exit.txt", true);
    tmux.SendKeys("Enter");
    EXPECT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
    tmux.SendKeys("Space");
    EXPECT_TRUE(tmux.WaitFor("Please Select 1, 2 or 3")) << tmux.Capture();
    tmux.SendKeys("1", true);
    EXPECT_TRUE(tmux.WaitFor("Enter the directory where Quillox should be installed")) << tmux.Capture();
    tmux.SendKeys("C-y");
    tmux.SendKeys(installDir.string(), true);
    tmux.SendKeys("Enter");
    // The text has to be caught here, before the next answers are typed. An empty onTheWay skips
    // the wait.
    if (!onTheWay.empty()) {
        EXPECT_TRUE(tmux.WaitFor(onTheWay)) << tmux.Capture();
    }
    for (const char* question :
         {"Enter the full path to your inbound file directory", "Enter the full path to your TIC file directory"}) {
        // The programs are moved between the previous answer and this question, hence the longer
        // wait.
        EXPECT_TRUE(tmux.WaitFor(question, std::chrono::seconds(20))) << tmux.Capture();
        tmux.SendKeys("C-y");
        tmux.SendKeys((dir / "fd/in").string(), true);
        tmux.SendKeys("Enter");
    }
    EXPECT_TRUE(tmux.WaitFor("Enter the Name of your BBS or organisation")) << tmux.Capture();
    tmux.SendKeys("Enter");
    KeepTheRemainingAnswersAndSave(tmux);
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) { return !ReadFile(dir / "exit.txt").empty(); }))
        << tmux.Capture();
    int code = -1;
    std::ifstream(dir / "exit.txt") >> code;
    return code;
}

// True if the third line has the new name and the AREA line is still the twelfth and last, so a
// file cut short or one that lost its areas does not pass.
bool SavedNewBoardName(const std::filesystem::path& file) {
    std::vector<std::string> lines = SplitCrLf(ReadFile(file));
    return lines.size() == 12 && lines[2] == "New BBS" && lines[11] == "AREA FILES Files";
}

}  // namespace

// Each case starts from a fresh directory holding kConfig, lets setUp rearrange it, saves a new
// board name through the installer, then compares exit code and screen and runs check on what is
// left.
TEST(InstallerSave, TheConfigurationIsReplacedSafelyWhateverItIs) {
    struct Case {
        const char* name;
        bool needsRoot;  // to give a file another owner
        std::function<void(const std::filesystem::path&)> setUp;
        std::function<void(const std::filesystem::path&)> check;
        int exitCode = 0;
        // The empty default is found in any screen, so a case without a panel text passes that
        // comparison.
        const char* panel = "";  // what the screen says at the end, if anything
    };
    const Case cases[] = {
        {"links planted at the temporary names", false,
         [](const std::filesystem::path& dir) {
             WriteFile(dir / "victim", "precious");
             int next = 0;
             // The number of the last process started, from which the installer's own is expected
             // to follow closely. With 4000 the links cover 4000 to 4299, under names such as
             // .quillox.cfg.4000.tmp and .quillox.cfg.4000.aaaaaaaa.tmp.
             std::ifstream("/proc/sys/kernel/ns_last_pid") >> next;
             for (int pid = next; pid < next + 300; ++pid) {
                 std::string base = ".quillox.cfg." + std::to_string(pid);
                 std::filesystem::create_symlink(dir / "victim", dir / (base + ".tmp"));
                 std::filesystem::create_symlink(dir / "victim", dir / (base + ".aaaaaaaa.tmp"));
             }
         },
         [](const std::filesystem::path& dir) {
             // Writing through one of the links would have changed victim.
             EXPECT_EQ(ReadFile(dir / "victim"), "precious");
             EXPECT_TRUE(S_ISREG(StatOf(dir / "quillox.cfg").st_mode));
             EXPECT_TRUE(SavedNewBoardName(dir / "quillox.cfg"));
         }},
        {"quillox.cfg is a link to the sysop's file", false,
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directories(dir / "etc");
             std::filesystem::rename(dir / "quillox.cfg", dir / "etc" / "real.cfg");
             // The target is relative to the link's directory, and check expects this same text
             // back, so the link must survive as it was made.
             std::filesystem::create_symlink("etc/real.cfg", dir / "quillox.cfg");
         },
         [](const std::filesystem::path& dir) {
             // Fatal, because read_symlink throws on anything but a link. It leaves the lambda,
             // not the whole test.
             ASSERT_TRUE(std::filesystem::is_symlink(dir / "quillox.cfg"));
             EXPECT_EQ(std::filesystem::read_symlink(dir / "quillox.cfg"), "etc/real.cfg");
             EXPECT_TRUE(SavedNewBoardName(dir / "etc" / "real.cfg"));
             // A temporary file left beside the real one would appear here as a second entry.
             for (const std::string& entry : ListDirectory(dir / "etc")) EXPECT_EQ(entry, "real.cfg");
         }},
        {"quillox.cfg has a second name", false,
         [](const std::filesystem::path& dir) {
             std::filesystem::create_hard_link(dir / "quillox.cfg", dir / "copy.cfg");
         },
         [](const std::filesystem::path& dir) {
             EXPECT_TRUE(SavedNewBoardName(dir / "quillox.cfg"));
             EXPECT_TRUE(SavedNewBoardName(dir / "copy.cfg"));
             // One inode under both names shows that the file was rewritten in place. Renaming a
             // new file over quillox.cfg would have left copy.cfg with the old answers.
             EXPECT_EQ(StatOf(dir / "quillox.cfg").st_ino, StatOf(dir / "copy.cfg").st_ino);
         }},
        {"quillox.cfg has another name and others may write its directory", false,
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directories(dir / "elsewhere");
             std::filesystem::create_hard_link(dir / "quillox.cfg", dir / "elsewhere" / "own.cfg");
             // Sticky and writable by everyone. With a second name present as well, the installer
             // is expected to refuse: exit code 5, a message, and both names still holding
             // kConfig.
             chmod(dir.c_str(), 01777);
         },
         [](const std::filesystem::path& dir) {
             chmod(dir.c_str(), 0700);
             EXPECT_EQ(ReadFile(dir / "quillox.cfg"), kConfig);
             EXPECT_EQ(ReadFile(dir / "elsewhere" / "own.cfg"), kConfig);
         },
         5, "Not saved: quillox.cfg has other names (hard links)"},
        {"another user's file keeps its owner, group and mode", true,
         [](const std::filesystem::path& dir) {
             ASSERT_EQ(chown((dir / "quillox.cfg").c_str(), 65534, 65534), 0);
             chmod((dir / "quillox.cfg").c_str(), 0640);
         },
         [](const std::filesystem::path& dir) {
             struct stat st = StatOf(dir / "quillox.cfg");
             EXPECT_EQ(st.st_uid, 65534u);
             EXPECT_EQ(st.st_gid, 65534u);
             // The mask drops the file type bits: 0100640 & 07777 is 0640.
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             EXPECT_TRUE(SavedNewBoardName(dir / "quillox.cfg"));
         }},
        {"a link at quillox.cfg that another user planted is not followed", true,
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directories(dir / "etc");
             std::filesystem::rename(dir / "quillox.cfg", dir / "etc" / "real.cfg");
             std::filesystem::create_symlink("etc/real.cfg", dir / "quillox.cfg");
             // lchown gives away the link itself; chown would follow it and change the owner of
             // real.cfg instead.
             ASSERT_EQ(lchown((dir / "quillox.cfg").c_str(), 65534, 65534), 0);
         },
         [](const std::filesystem::path& dir) {
             EXPECT_EQ(ReadFile(dir / "etc" / "real.cfg"), kConfig);
             EXPECT_TRUE(std::filesystem::is_symlink(dir / "quillox.cfg"));
             EXPECT_EQ(ListDirectory(dir / "etc"), (std::vector<std::string>{"real.cfg"}));
         },
         5},
    };
    // Cases that need root are gathered here and reported after the loop, since GTEST_SKIP inside
    // it would return from the test and leave the later cases unrun.
    std::string skipped;
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        TempDir dir;
        // Both directory answers are kept as "IN\", so a directory matching that name has to exist
        // for the installer to accept them.
        std::filesystem::create_directories(dir / "in");
        WriteFile(dir / "quillox.cfg", kConfig);
        // Runs after quillox.cfg is written, because the cases rename, link or give away that
        // file.
        c.setUp(dir.path());
        std::string screen;
        EXPECT_EQ(SaveNewBoardName(dir.path(), "", &screen), c.exitCode) << c.name;
        EXPECT_NE(screen.find(c.panel), std::string::npos) << c.name << "\n" << screen;
        c.check(dir.path());
        for (const std::string& entry : ListDirectory(dir.path()))
            if (entry.ends_with(".tmp")) {
                // The links planted by the first case may remain; a regular file ending in .tmp
                // would be one the installer left behind.
                EXPECT_TRUE(std::filesystem::is_symlink(dir / entry)) << c.name << ": " << entry;
            }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other owner to give a file:" << skipped;
}

// The user may write quillox.cfg but not its directory: the answers go into
// the file itself.
TEST(InstallerSave, AFileWritableInADirectoryThatIsNotIsRewrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "not root, so no other user to run the installer as";
    TempDir dir;
    // Others may enter and read the directory but not create files in it, so user 65534 cannot put
    // a new file there to rename over the old one.
    chmod(dir.path().c_str(), 0755);
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "quillox.cfg", kConfig);
    ASSERT_EQ(chown((dir / "quillox.cfg").c_str(), 65534, 65534), 0);
    ino_t before = StatOf(dir / "quillox.cfg").st_ino;
    EXPECT_EQ(SaveNewBoardName(dir.path(), kAsNobody), 0);
    EXPECT_TRUE(SavedNewBoardName(dir / "quillox.cfg")) << ReadFile(dir / "quillox.cfg");
    // The same inode as before means the answers went into the existing file.
    EXPECT_EQ(StatOf(dir / "quillox.cfg").st_ino, before);
    EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"in", "quillox.cfg"}));
}

// A small file system that fills while the programs are moved: an older
// program already installed there stays as it was, and its new copy waits
// in the release folder.
TEST(InstallerSave, AFullDiskUnderAFirstTimeInstallationKeepsTheOlderPrograms) {
    TempDir dir;
    // Declared after dir and therefore destroyed before it, so the small file system goes before
    // the directory that holds its mount point.
    SmallFileSystem small(dir / "small", "1m");
    if (!small.mounted()) GTEST_SKIP() << "no small file system can be mounted here (it needs root)";
    // Takes up 300000 bytes of the small file system, and its content cannot be mistaken for the
    // new program's.
    const std::string oldProgram(300000, 'o');
    WriteFile(dir / "small/quillox.exe", oldProgram);
    // The full disk is reported on the way, yet the installation goes on to the configuration and
    // ends with 0.
    EXPECT_EQ(InstallFirstTime(dir.path(), dir / "small", "quillox.exe not moved, the disk is full"), 0);
    EXPECT_EQ(ReadFile(dir / "small/quillox.exe"), oldProgram);
    EXPECT_EQ(ReadFile(dir / "release/quillox.exe"), ReadFile(kRelease + "/quillox.exe"));
    // The documentation still arrives, under a lower-case name, so one program that does not fit
    // does not stop the other files.
    EXPECT_EQ(ReadFile(dir / "small/quillox.doc"), ReadFile(kRelease + "/Quillox.doc"));
    for (const std::string& entry : ListDirectory(dir / "small")) EXPECT_FALSE(entry.ends_with(".tmp")) << entry;
}

// A shared directory (sticky, everyone may write) where another user
// planted quillox.exe before root's first-time installation: the program
// installed there is root's, not the planter's to rewrite.
TEST(InstallerSave, AProgramFilePlantedByAnotherUserIsReplacedByOneOfTheInstallingUsers) {
    if (geteuid() != 0) GTEST_SKIP() << "not root, so no other user to plant a file";
    TempDir dir;
    std::filesystem::create_directories(dir / "shared");
    chmod(dir.path().c_str(), 0755);
    // In a sticky directory a file can be renamed or deleted by its owner, the directory's owner
    // or root, so root can replace the planted file while user 65534 cannot replace root's.
    chmod((dir / "shared").c_str(), 01777);
    WriteFile(dir / "shared/quillox.exe", "planted");
    ASSERT_EQ(chown((dir / "shared/quillox.exe").c_str(), 65534, 65534), 0);
    EXPECT_EQ(InstallFirstTime(dir.path(), dir / "shared"), 0);
    EXPECT_EQ(ReadFile(dir / "shared/quillox.exe"), ReadFile(kRelease + "/quillox.exe"));
    // Covers the programs and documentation moved from the release folder as well as the
    // configuration written at the end. Had the planted file merely been overwritten, quillox.exe
    // would still belong to 65534.
    for (const char* name : {"quillox.exe", "Install.exe", "quillox.doc", "quillox.cfg"}) {
        EXPECT_EQ(StatOf(dir / "shared" / name).st_uid, 0u) << name;
    }
}
