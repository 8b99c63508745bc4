// The installer as a Linux sysop meets it on a real terminal (tmux): run
// from the installed package, answered with "~/" and with a point's 5D
// address, and F5's prompt in the locale's character set.
#include "tests/support/installer_answers.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string kInstall = INSTALL_BIN;
const std::string kQuillox = QUILLOX_BIN;

// Waits for the question before typing, so that no key lands in an earlier field. A failed ASSERT
// leaves only this function; the calling test goes on.
void Answer(TmuxSession& tmux, const std::string& question, const std::string& value) {
    ASSERT_TRUE(tmux.WaitFor(question)) << question << "\n" << tmux.Capture();
    // Ctrl+Y empties the field first, or the new text would mix with a preset answer. An empty
    // value therefore leaves the field blank.
    tmux.SendKeys("C-y");
    // With true the string is typed as literal text; without it the string is a key name, such as
    // "Enter" or "C-y".
    if (!value.empty()) tmux.SendKeys(value, true);
    tmux.SendKeys("Enter");
}

// commandLine is text for the shell in the pane, so callers quote its paths and can append
// commands that run once the installer has ended.
void PassWelcome(TmuxSession& tmux, const std::string& commandLine) {
    tmux.SendKeys(commandLine, true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
    tmux.SendKeys("Space");
}

}  // namespace

TEST(InstallerForANode, AFirstTimeInstallationFromThePackageTakesHomeAnswersAndAPointAddress) {
    TempDir dir;
    // The programs as the package installs them, side by side in PREFIX/bin;
    // the installer is started in a directory without a release folder.
    std::filesystem::create_directories(dir / "usr/bin");
    std::filesystem::copy_file(kInstall, dir / "usr/bin/quillox-install");
    std::filesystem::copy_file(kQuillox, dir / "usr/bin/quillox");
    std::filesystem::create_directories(dir / "home/ftn/in");
    std::filesystem::create_directories(dir / "work");
    TmuxSession tmux(dir / "work", "LANG=C.UTF-8 HOME=" + ShellQuote((dir / "home").string()));
    PassWelcome(tmux, ShellQuote((dir / "usr/bin/quillox-install").string()) + "; echo \"exit=$?\" > ../exit.txt");
    ASSERT_TRUE(tmux.WaitFor("Please Select 1, 2 or 3")) << tmux.Capture();
    tmux.SendKeys("1", true);
    Answer(tmux, "Enter the directory where Quillox should be installed", "~/etc");
    ASSERT_TRUE(tmux.WaitFor("The Directory below does not exist, create it (y/n)")) << tmux.Capture();
    // The field shows the name as it is stored: the home written out.
    EXPECT_NE(tmux.Capture().find("│ " + (dir / "home/etc").string() + " "), std::string::npos) << tmux.Capture();
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitFor("The programs are installed already, on to configuration")) << tmux.Capture();
    Answer(tmux, "Enter the full path to your inbound file directory", "~/ftn/in");
    Answer(tmux, "Enter the full path to your TIC file directory", "~/ftn/in/");
    Answer(tmux, "Enter the Name of your BBS or organisation", "Point BBS");
    Answer(tmux, "Enter the origin node address as in '1:234/567'", "2:5020/1234.567@fidonet");
    // No zone: taken as the poster takes it.
    Answer(tmux, "Enter the destination nodes address as in '1:234/567'", "5020/1234.567");
    ASSERT_TRUE(tmux.WaitFor("Enter the name for the echo area")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("This node address is invalid"), std::string::npos);
    KeepTheRemainingAnswersAndSave(tmux, "Enter the name for the echo area");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return std::filesystem::exists(dir / "exit.txt"); }))
        << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=0\n");
    // Below the closing box: the command line of the installed poster on it.
    std::vector<std::string> written = tmux.WrittenLines();
    const std::string command =
        "  " + (dir / "usr/bin/quillox").string() + " " + (dir / "home/etc/quillox.cfg").string();
    EXPECT_NE(std::find(written.begin(), written.end(), command), written.end()) << tmux.Capture();

    // Nothing was copied, nothing reported missing; the configuration went
    // into the directory made, with every "~" written out.
    EXPECT_EQ(ListDirectory(dir / "home/etc"), std::vector<std::string>{"quillox.cfg"});
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "home/etc/quillox.cfg"));
    ASSERT_EQ(saved.size(), 11u);
    const std::string home = (dir / "home").string();
    EXPECT_EQ(saved[0], home + "/ftn/in/");
    EXPECT_EQ(saved[1], home + "/ftn/in/");
    EXPECT_EQ(saved[3], "2:5020/1234.567@fidonet");
    EXPECT_EQ(saved[4], "5020/1234.567");

    // The installed poster reads it.
    WriteFile(dir / "home/ftn/in/a.tic", "Area FILES\r\nOrigin 2:5020/1\r\nFrom 2:5020/1\r\nFile A.ZIP\r\nDesc A\r\n");
    // The installed poster reads it; with --kludges it asks for the zone
    // the answer left out, before anything is written.
    RunResult kludges = RunIn(dir / "home/etc", ShellQuote((dir / "usr/bin/quillox").string()) + " --kludges");
    EXPECT_EQ(kludges.exitCode, 13) << kludges.output;
    RunResult run = RunIn(dir / "home/etc", ShellQuote((dir / "usr/bin/quillox").string()));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Received in area FILES"), std::string::npos) << run.output;
}

TEST(InstallerForANode, F5sPromptIsInTheLocalesCharacterSet) {
    struct Case {
        const char* locale;
        const char* start;
    } cases[] = {
        {"LANG=C.UTF-8", "$m┌─"},
        {"LC_ALL=C", "$m+-"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // With a quillox.cfg present the installer goes from its welcome straight to the first
        // question, without the menu of three choices.
        WriteFile(dir / "quillox.cfg", "c:\\fd\\in\\\r\n");
        TmuxSession tmux(dir.path(), std::string(c.locale) + " SHELL=/bin/sh");
        PassWelcome(tmux, ShellQuote(kInstall));
        ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
        tmux.SendKeys("F5");
        ASSERT_TRUE(tmux.WaitFor("Install quillox shell, enter 'EXIT' to return to install program")) << tmux.Capture();
        // The quotes and '%s' write PROMPT byte for byte: its "$_$p$g" is not expanded again and
        // no newline follows, which the ends_with check relies on.
        tmux.SendKeys("printf '%s' \"$PROMPT\" > prompt.txt; exit", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return std::filesystem::exists(dir / "prompt.txt"); }));
        ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
        std::string prompt = ReadFile(dir / "prompt.txt");
        EXPECT_TRUE(prompt.starts_with(c.start)) << c.locale << ": " << prompt;
        EXPECT_NE(prompt.find(" Install quillox shell, enter 'EXIT' to return to install program "), std::string::npos);
        EXPECT_TRUE(prompt.ends_with("$_$p$g")) << prompt;
        // No code page 437 byte: box characters are B3h..DAh there.
        if (std::string(c.locale) == "LC_ALL=C") {
            // The cast makes a byte such as B3h compare as 179 whether or not char is signed.
            for (char ch : prompt) EXPECT_LT(static_cast<unsigned char>(ch), 0x80u) << c.locale;
        }
        tmux.SendKeys("F10");
    }
}
