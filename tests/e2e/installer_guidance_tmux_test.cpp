// What the installer tells the user on a real terminal (tmux): each program
// file while it is copied, a program file that cannot be made, where the
// configuration was saved and how the poster is run on it, and what to do
// when there is no terminal.
#include "tests/support/tmux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

const std::string kInstall = INSTALL_BIN;
const std::string kQuillox = QUILLOX_BIN;
const std::string kRelease = RELEASE_DIR;

// The exit code that the shell wrote into the file once the installer ended.
int ExitCodeIn(const TmuxSession& tmux, const std::filesystem::path& file) {
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) { return !ReadFile(file).empty(); })) << tmux.Capture();
    int code = -1;
    std::ifstream(file) >> code;
    return code;
}

void WaitAndPress(TmuxSession& tmux, const std::string& text, const std::string& key, bool literal = false) {
    ASSERT_TRUE(tmux.WaitFor(text)) << text << "\n" << tmux.Capture();
    tmux.SendKeys(key, literal);
}

// A first-time installation started from a copy of the release folder in
// dir/release, into dest, which exists; the shell writes the exit code into
// dir/exit.txt.
void StartFirstTimeInstallation(TmuxSession& tmux, const std::filesystem::path& dest) {
    tmux.SendKeys("./Install.exe; echo $? > ../exit.txt", true);
    tmux.SendKeys("Enter");
    WaitAndPress(tmux, "Press Any Key to Continue", "Space");
    WaitAndPress(tmux, "Please Select 1, 2 or 3", "1", true);
    WaitAndPress(tmux, "Enter the directory where Quillox should be installed", "C-y");
    tmux.SendKeys(dest.string(), true);
    tmux.SendKeys("Enter");
}

// Opens the FIFO for writing once its reader has it open; -1 after the
// timeout.
int OpenFifoForWriting(const std::filesystem::path& fifo) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

// A re-configuration with every default kept (C: is the node's directory,
// which holds max/fd/inbound); the node's directory has a blank in its
// name, so the command lines must quote it.
TEST(InstallerGuidance, ASaveEndsWithTheConfigurationsPathAndThePostersCommandLinesBelowTheClosingBox) {
    struct Case {
        const char* save;
        bool saved;
    } cases[] = {{"y", true}, {"n", false}};
    for (const Case& c : cases) {
        TempDir top;
        const std::filesystem::path node = top / "my node";
        std::filesystem::create_directories(node / "max/fd/inbound");
        TmuxSession tmux(node, "LANG=C.UTF-8 DOSDRIVE_C=" + ShellQuote(node.string()));
        tmux.SendKeys(ShellQuote(kInstall) + "; echo $? > ../exit.txt", true);
        tmux.SendKeys("Enter");
        WaitAndPress(tmux, "Press Any Key to Continue", "Space");
        WaitAndPress(tmux, "Please Select 1, 2 or 3", "2", true);
        for (const char* question :
             {"Enter the full path to your inbound file directory", "Enter the full path to your TIC file directory",
              "Enter the Name of your BBS", "Enter the origin node address", "Enter the destination nodes address",
              "Enter the name for the echo area", "Enter the name of the originator", "Enter the Origin line",
              "Enter the 1st of the 2", "Enter the 2nd of the 2"})
            WaitAndPress(tmux, question, "Enter");
        WaitAndPress(tmux, "Do you wish to reset the date of incoming file (y/n)", "n", true);
        WaitAndPress(tmux, "Do you wish to save this configuration (y/n)", c.save, true);
        EXPECT_EQ(ExitCodeIn(tmux, top / "exit.txt"), 0) << c.save;

        // The closing box stands where the page put it, whole.
        std::vector<std::string> lines = tmux.WrittenLines();
        ASSERT_GE(lines.size(), 14u) << tmux.Capture();
        EXPECT_TRUE(lines[2].starts_with("          ╔══")) << tmux.Capture();
        EXPECT_NE(lines[4].find("Quillox's installation program has sucessfully completed"), std::string::npos);
        EXPECT_TRUE(lines[11].starts_with("          ╚══")) << tmux.Capture();
        EXPECT_EQ(lines[12], "") << tmux.Capture();
        std::vector<std::string> below(lines.begin() + 13, lines.end());
        while (!below.empty() && below.back().empty()) below.pop_back();
        ASSERT_FALSE(below.empty());
        EXPECT_EQ(below.back(), "$") << tmux.Capture();  // the shell's prompt comes last
        below.pop_back();
        if (!c.saved) {
            EXPECT_TRUE(below.empty()) << tmux.Capture();
            EXPECT_FALSE(std::filesystem::exists(node / "quillox.cfg"));
            continue;
        }
        const std::string config = (node / "quillox.cfg").string();
        const std::string command = "quillox '" + config + "'";
        const std::vector<std::string> words = {
            "Configuration saved in " + config,
            "Run the poster on it with:",
            "  " + command,
            "from binkd.conf, after each session that brought a ticket:",
            "  exec \"" + command + "\" *.tic",
            "from a crontab, every 15 minutes:",
            "  */15 * * * * " + command,
        };
        EXPECT_EQ(below, words) << tmux.Capture();

        // The second comment line's default, in code page 437.
        std::vector<std::string> saved = SplitCrLf(ReadFile(config));
        ASSERT_EQ(saved.size(), 11u);
        EXPECT_EQ(saved[9], "Ces filli\x8Ares sont disponible pour demande automatique.");
        // The command line runs the poster on that file, from anywhere.
        const std::string posterDirectory = std::filesystem::path(kQuillox).parent_path().string();
        RunResult run = RunIn("/", "env PATH=" + ShellQuote(posterDirectory) + ":\"$PATH\" DOSDRIVE_C=" +
                                       ShellQuote(node.string()) + " sh -c " + ShellQuote(command));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("No Tic files were found in directory :  c:\\max\\fd\\inbound\\"), std::string::npos)
            << run.output;
    }
}

TEST(InstallerGuidance, WithoutATerminalItSaysHowToRunItFromOne) {
    TempDir dir;
    // A terminal type is named (the package's build has none), so that only
    // the missing terminal stops it.
    RunResult run = RunIn(dir.path(), "TERM=xterm setsid -w " + ShellQuote(kInstall) + " </dev/null 2>err.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
    const std::string said = ReadFile(dir / "err.txt");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.starts_with("quillox-install: no terminal to run on (")) << said;
    EXPECT_TRUE(said.ends_with("; run it from a terminal, for example with su -P or a login over ssh\n")) << said;
}

// A directory stands at the name of the first program file: its creation
// fails, as a file's creation over a directory does on DOS, and the
// installer ends there with 0, nothing moved.
TEST(InstallerGuidance, ADirectoryAtAProgramFilesNameIsAFileCreationError) {
    TempDir dir;
    std::filesystem::copy(kRelease, dir / "release");
    std::filesystem::create_directories(dir / "dest/quillox.exe");
    TmuxSession tmux(dir / "release", "LANG=C.UTF-8");
    StartFirstTimeInstallation(tmux, dir / "dest");
    EXPECT_EQ(ExitCodeIn(tmux, dir / "exit.txt"), 0);
    const std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("**** File creation Error, unable to continue ****"), std::string::npos) << screen;
    const std::string code = "**** Error code is 5";
    const std::size_t at = screen.find(code);
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(screen[at + code.size()]))) << screen;
    EXPECT_EQ(screen.find("Runtime error"), std::string::npos) << screen;
    EXPECT_EQ(ListDirectory(dir / "release"), (std::vector<std::string>{"Install.exe", "Quillox.doc", "quillox.exe"}));
    EXPECT_EQ(ListDirectory(dir / "dest"), std::vector<std::string>{"quillox.exe"});
    EXPECT_TRUE(std::filesystem::is_directory(dir / "dest/quillox.exe"));
}

// The first program file is a FIFO, so its copy waits until the test writes
// it: the panel of that copy is on the terminal meanwhile.
TEST(InstallerGuidance, EachFileShowsItsCopyingPanelWhileItIsCopied) {
    TempDir dir;
    std::filesystem::copy(kRelease, dir / "release");
    std::filesystem::create_directories(dir / "dest");
    const std::filesystem::path fifo = dir / "release/quillox.exe";
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0755), 0);
    TmuxSession tmux(dir / "release", "LANG=C.UTF-8");
    StartFirstTimeInstallation(tmux, dir / "dest");
    EXPECT_TRUE(tmux.WaitFor("Copying quillox.exe to.....")) << tmux.Capture();
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));  // the copy has not ended

    int fd = OpenFifoForWriting(fifo);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string program = "the program, through a FIFO\n";
    EXPECT_EQ(write(fd, program.data(), program.size()), static_cast<ssize_t>(program.size()));
    close(fd);
    EXPECT_TRUE(tmux.WaitFor("File transfer complete, now moving on to configuration")) << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "dest/quillox.exe"), program);
    EXPECT_TRUE(ListDirectory(dir / "release").empty());
}
