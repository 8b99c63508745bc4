// The installer typed at on a real terminal (tmux), and the poster run on
// the configuration it saved.
#include "tests/support/tmux.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string kInstall = INSTALL_BIN;
const std::string kQuillox = QUILLOX_BIN;
const std::string kRelease = RELEASE_DIR;


// Starts the installer in the pane and passes its welcome screen with a key.
void StartInstaller(TmuxSession& tmux, const std::string& commandLine, const std::string& key = "Space") {
    tmux.SendKeys(commandLine, true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Welcome to Quillox's installation program,"), std::string::npos);
    tmux.SendKeys(key);
}

// Waits for a question, clears the field and types a new value.
void Answer(TmuxSession& tmux, const std::string& question, const std::string& value) {
    ASSERT_TRUE(tmux.WaitFor(question)) << question << "\n" << tmux.Capture();
    tmux.SendKeys("C-y");
    if (!value.empty()) tmux.SendKeys(value, true);
    tmux.SendKeys("Enter");
}

}  // namespace

TEST(InstallerOnATerminal, ReconfigurationTypedAsAUserFeedsThePoster) {
    TempDir dir;
    std::filesystem::create_directories(dir / "fd/in");
    std::filesystem::create_directories(dir / "fd/tic");
    WriteFile(dir / "quillox.cfg",
              "c:\\max\\fd\\inbound\\\r\nc:\\max\\fd\\inbound\\\r\nOld BBS\r\n1:1/1\r\n1:1/2\r\nusrchat\r\nOld Sysop\r\n"
              "Old origin\r\nOld comment\r\nSecond comment\r\n\r\nAREA FILES Announced files\r\nAREA UTILS Tools\r\n");
    WriteFile(dir / "fd/tic/news.tic", "Area files\r\nOrigin 1:234/56\r\nFrom 1:234/56\r\nFile NEWS.ZIP\r\nDesc Weekly news\r\n");
    WriteFile(dir / "fd/tic/NEWS.ZIP", std::string(321, 'n'));

    TmuxSession tmux(dir.path(), "LANG=C.UTF-8 DOSDRIVE_C=" + ShellQuote(dir.str()));
    StartInstaller(tmux, ShellQuote(kInstall) + "; echo \"exit=$?\" > exit.txt");

    // A directory that does not exist is refused first.
    Answer(tmux, "Enter the full path to your inbound file directory", "c:\\nowhere");
    ASSERT_TRUE(tmux.WaitFor("This directory does'nt exist, please re-enter")) << tmux.Capture();
    Answer(tmux, "Enter the full path to your inbound file directory", dir.str() + "/fd/in");
    Answer(tmux, "Enter the full path to your TIC file directory", "c:\\fd\\tic");
    Answer(tmux, "Enter the Name of your BBS or organisation", "Tmux Test BBS");
    // So is an address without its node.
    Answer(tmux, "Enter the origin node address as in '1:234/567'", "1:234");
    ASSERT_TRUE(tmux.WaitFor("This node address is invalid, please re-enter.")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("Enter the origin node address as in '1:234/567'"));
    tmux.SendKeys("End");
    tmux.SendKeys("/56", true);
    tmux.SendKeys("Enter");
    Answer(tmux, "Enter the destination nodes address as in '1:234/567'", "1:234/1");
    Answer(tmux, "Enter the name for the echo area or NETMAIL for netmail", "announce");
    Answer(tmux, "Enter the name of the originator or BBS's sysop", "Tmux Sysop");
    Answer(tmux, "Enter the Origin line for the echomail messages only.", "Tmux origin");
    Answer(tmux, "Enter the 1st of the 2 comment lines", "");
    ASSERT_TRUE(tmux.WaitFor("Enter the 2nd of the 2 comment lines"));
    tmux.SendKeys("Enter");  // kept as loaded
    ASSERT_TRUE(tmux.WaitFor("Do you wish to reset the date of incoming file (y/n)")) << tmux.Capture();
    tmux.SendKeys("x", true);  // refused with a tone
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitFor("Do you wish to save this configuration (y/n)")) << tmux.Capture();
    tmux.SendKeys("y", true);

    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return std::filesystem::exists(dir / "exit.txt"); }))
        << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=0\n");
    // The closing box stays on the terminal after the program has ended.
    std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("Quillox's installation program has sucessfully completed"), std::string::npos) << screen;
    EXPECT_NE(screen.find("╔══════"), std::string::npos);

    const std::string upperDir = UpperCase(dir.str());
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
    std::vector<std::string> expected = {
        upperDir + "/FD/IN\\", "C:\\FD\\TIC\\", "Tmux Test BBS", "1:234/56", "1:234/1", "ANNOUNCE", "Tmux Sysop",
        "Tmux origin", "", "Second comment", "RESETDATE", "AREA FILES Announced files", "AREA UTILS Tools",
    };
    EXPECT_EQ(saved, expected);

    // The poster reads that very file and writes its packet.
    RunResult run = RunIn(dir.path(), "env DOSDRIVE_C=" + ShellQuote(dir.str()) + " " + kQuillox);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> packets = ListDirectory(dir / "fd/in");
    ASSERT_EQ(packets.size(), 1u) << run.output;
    EXPECT_TRUE(packets[0].ends_with(".pkt"));
    std::string packet = ReadFile(dir / "fd/in" / packets[0]);
    EXPECT_NE(packet.find("New Files Received on Tmux Test BBS"), std::string::npos);
    EXPECT_NE(packet.find("AREA: ANNOUNCE\r\n"), std::string::npos);
    EXPECT_NE(packet.find("Filename    :  NEWS.ZIP  (321 Bytes)"), std::string::npos);
    EXPECT_NE(packet.find(" * Origin: Tmux origin (1:234/56)"), std::string::npos);
}

TEST(InstallerOnATerminal, F5OpensAShellAndExitComesBackToTheSameField) {
    TempDir dir;
    WriteFile(dir / "quillox.cfg", "c:\\fd\\in\\\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8 SHELL=/bin/sh");
    StartInstaller(tmux, ShellQuote(kInstall));
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    tmux.SendKeys("End");
    tmux.SendKeys("typed", true);
    ASSERT_TRUE(tmux.WaitFor("C:\\FD\\IN\\TYPED")) << tmux.Capture();
    std::string before = tmux.Capture(true);
    std::pair<int, int> cursorBefore = tmux.Cursor();

    tmux.SendKeys("F5");
    ASSERT_TRUE(tmux.WaitFor("Install quillox shell, enter 'EXIT' to return to install program")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("┘\n$")) << tmux.Capture();  // the shell prompt below the box
    tmux.SendKeys("printf '%s' \"$PROMPT\" | head -c 4 > prompt.txt", true);
    tmux.SendKeys("Enter");
    tmux.SendKeys("exit", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Capture(true) == before; }))
        << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "prompt.txt"), "$m\xDA\xC4");  // the shell had the box in PROMPT
    // The same entry goes on with the same text, the cursor at its start.
    EXPECT_EQ(cursorBefore, std::make_pair(26, 13));
    EXPECT_EQ(tmux.Cursor(), std::make_pair(12, 13));
    tmux.SendKeys("End");
    tmux.SendKeys("BSpace");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string& screen) {
        return screen.find("C:\\FD\\IN\\TYPE ") != std::string::npos;
    })) << tmux.Capture();
}

TEST(InstallerOnATerminal, FirstTimeInstallationFromTheReleaseFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "fd/in");
    std::filesystem::copy(kRelease, dir / "release");
    TmuxSession tmux(dir / "release", "LANG=C.UTF-8");
    StartInstaller(tmux, "./Install.exe; echo \"exit=$?\" > ../exit.txt");
    ASSERT_TRUE(tmux.WaitFor("Please Select 1, 2 or 3")) << tmux.Capture();
    tmux.SendKeys("1", true);
    Answer(tmux, "Enter the directory where Quillox should be installed", dir.str() + "/quillox");
    ASSERT_TRUE(tmux.WaitFor("The Directory below does not exist, create it (y/n)")) << tmux.Capture();
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitFor("File transfer complete, now moving on to configuration")) << tmux.Capture();
    Answer(tmux, "Enter the full path to your inbound file directory", dir.str() + "/fd/in");
    Answer(tmux, "Enter the full path to your TIC file directory", dir.str() + "/fd/in");
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) { return s.find("Enter the") != std::string::npos; }));
        tmux.SendKeys("Enter");
    }
    ASSERT_TRUE(tmux.WaitFor("Do you wish to reset the date of incoming file (y/n)")) << tmux.Capture();
    tmux.SendKeys("n", true);
    ASSERT_TRUE(tmux.WaitFor("Do you wish to save this configuration (y/n)")) << tmux.Capture();
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return std::filesystem::exists(dir / "exit.txt"); }))
        << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=0\n");

    // The three files moved: none left behind, all in the new directory.
    EXPECT_TRUE(ListDirectory(dir / "release").empty());
    std::filesystem::path installed = dir / "QUILLOX";
    EXPECT_EQ(ListDirectory(installed),
              (std::vector<std::string>{"Install.exe", "quillox.cfg", "quillox.doc", "quillox.exe"}));
    EXPECT_EQ(ReadFile(installed / "quillox.exe"), ReadFile(kRelease + "/quillox.exe"));
    std::vector<std::string> saved = SplitCrLf(ReadFile(installed / "quillox.cfg"));
    ASSERT_EQ(saved.size(), 11u);
    EXPECT_EQ(saved[0], UpperCase(dir.str()) + "/FD/IN\\");
    // The installed poster runs from there.
    RunResult run = RunIn(installed, "./quillox.exe");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("No Tic files were found"), std::string::npos) << run.output;
}

TEST(InstallerOnATerminal, PastedKeysAreAllTakenAndAResizeGivesTheSameScreenBack) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "quillox.cfg", "IN\\\r\nIN\\\r\nOld\r\n1:2/3\r\n1:2/4\r\nFILES\r\nSysop\r\nOrigin\r\nc1\r\nc2\r\n\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    StartInstaller(tmux, ShellQuote(kInstall), "Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your TIC file directory")) << tmux.Capture();
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the Name of your BBS or organisation")) << tmux.Capture();

    // A burst of 60 characters at full speed: the field takes its 55.
    const std::string burst = "The Quick Brown Fox Jumps Over The Lazy Dog 0123456789 abcd";
    tmux.SendKeys("C-y");
    tmux.SendKeys(burst, true);
    ASSERT_TRUE(tmux.WaitFor(burst.substr(0, 55))) << tmux.Capture();

    // Smaller than 80 x 25 while the panel is shown, and back.
    std::string before = tmux.Capture(true);
    tmux.Resize(70, 20);
    EXPECT_TRUE(tmux.WaitFor("needs a terminal of at least 80 x 25")) << tmux.Capture();
    tmux.Resize(80, 25);
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Capture(true) == before; })) << tmux.Capture();

    tmux.SendKeys("Enter");
    for (const char* question : {"Enter the origin node address", "Enter the destination nodes address",
                                 "Enter the name for the echo area", "Enter the name of the originator",
                                 "Enter the Origin line", "Enter the 1st of the 2", "Enter the 2nd of the 2"}) {
        ASSERT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
        tmux.SendKeys("Enter");
    }
    ASSERT_TRUE(tmux.WaitFor("Do you wish to reset the date of incoming file (y/n)")) << tmux.Capture();
    tmux.SendKeys("n", true);
    ASSERT_TRUE(tmux.WaitFor("Do you wish to save this configuration (y/n)")) << tmux.Capture();
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitFor("sucessfully completed")) << tmux.Capture();
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
    ASSERT_GE(saved.size(), 3u);
    EXPECT_EQ(saved[2], burst.substr(0, 55));
}
