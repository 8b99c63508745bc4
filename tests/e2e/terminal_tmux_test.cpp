// The console on a real terminal: tmux types every key of the line editor's
// table and the key-code tool shows the DOS codes it read; the terminal
// comes back as it was after a normal end, Ctrl+C and a terminate signal.
#include "tests/support/tmux.h"

#include <gtest/gtest.h>
#include <signal.h>

using namespace testing_support;

namespace {

const std::string kTool = KEYCODES_TOOL;

// The codes after "Last: ", up to the blanks that follow them.
std::string ShownCodes(const std::string& screen) {
    std::size_t at = screen.find("Last: ");
    if (at == std::string::npos) return "";
    at += 6;
    return screen.substr(at, screen.find("  ", at) - at);
}

bool ProcessGone(const std::filesystem::path& pidFile) { return kill(std::stoi(ReadFile(pidFile)), 0) != 0; }

bool ShowsCount(const std::string& screen, int count) {
    return screen.find("Keys read: " + std::to_string(count) + " ") != std::string::npos;
}

}  // namespace

TEST(TerminalKeys, EveryKeyOfTheEditorArrivesAsItsDosCodes) {
    TempDir dir;
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    tmux.SendKeys(ShellQuote(kTool) + " pid.txt; stty -g > after.txt", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Keys read: 0")) << tmux.Capture();

    // The frame and title in the terminal's own characters.
    std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("╔══"), std::string::npos) << screen;
    EXPECT_NE(screen.find("│ Ctrl+Q ends"), std::string::npos) << screen;

    struct Key {
        const char* tmuxName;
        bool literal;
        const char* codes;
    } keys[] = {
        {"a", true, "097"},
        {"Z", true, "090"},
        {"7", true, "055"},
        {":", true, "058"},
        {"\\", true, "092"},
        {"Space", false, "032"},
        {"Enter", false, "013"},
        {"BSpace", false, "008"},
        {"Tab", false, "009"},
        {"Escape", false, "027"},
        {"C-y", false, "025"},
        {"F1", false, "000 059"},
        {"F2", false, "000 060"},
        {"F3", false, "000 061"},
        {"F4", false, "000 062"},
        {"F5", false, "000 063"},
        {"F6", false, "000 064"},
        {"F7", false, "000 065"},
        {"F8", false, "000 066"},
        {"F9", false, "000 067"},
        {"F10", false, "000 068"},
        {"Home", false, "000 071"},
        {"End", false, "000 079"},
        {"Up", false, "000 072"},
        {"Down", false, "000 080"},
        {"Left", false, "000 075"},
        {"Right", false, "000 077"},
        {"IC", false, "000 082"},
        {"DC", false, "000 083"},
        {"PPage", false, "000 073"},
        {"NPage", false, "000 081"},
        {"C-Left", false, "000 115"},
        {"C-Right", false, "000 116"},
        {"C-End", false, "000 117"},
        // Typed glyphs of control codes are no control keys: FFh, as for a
        // no-break space; a glyph above 127 is its own code.
        {"♪", true, "255"},
        {"↓", true, "255"},
        {"◘", true, "255"},
        {"⌂", true, "255"},
        {"\u00A0", true, "255"},
        {"■", true, "254"},
        {"é", true, "130"},
    };
    int count = 0;
    for (const Key& key : keys) {
        tmux.SendKeys(key.tmuxName, key.literal);
        ++count;
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string& s) { return ShowsCount(s, count); })) << key.tmuxName << "\n"
                                                                                                << tmux.Capture();
        EXPECT_EQ(ShownCodes(tmux.Capture()), key.codes) << key.tmuxName;
    }

    // A pasted burst loses no key.
    tmux.SendKeys("abcdefghijklmnopqrstuvwxyz0123456789", true);
    count += 36;
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string& s) { return ShowsCount(s, count); })) << tmux.Capture();
    EXPECT_EQ(ShownCodes(tmux.Capture()), "057");

    tmux.SendKeys("C-q");
    ASSERT_TRUE(tmux.WaitFor("Done.")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return std::filesystem::exists(dir / "after.txt"); }));
    // What the program showed last is still on the terminal.
    EXPECT_NE(tmux.Capture().find("Keys read: " + std::to_string(count)), std::string::npos);
}

TEST(TerminalKeys, TheTerminalIsGivenBackOnEveryRoadOut) {
    TempDir dir;
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    tmux.SendKeys("stty -g > before.txt", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return std::filesystem::exists(dir / "before.txt"); }));

    struct Road {
        const char* name;
        std::function<void()> end;
    } roads[] = {
        {"Ctrl+Q", [&] { tmux.SendKeys("C-q"); }},
        {"Ctrl+C", [&] { tmux.SendKeys("C-c"); }},
        {"SIGTERM", [&] { kill(std::stoi(ReadFile(dir / "pid.txt")), SIGTERM); }},
        {"SIGHUP", [&] { kill(std::stoi(ReadFile(dir / "pid.txt")), SIGHUP); }},
    };
    for (const Road& road : roads) {
        std::filesystem::remove(dir / "after.txt");
        std::filesystem::remove(dir / "pid.txt");
        tmux.SendKeys("clear; " + ShellQuote(kTool) + " pid.txt", true);
        tmux.SendKeys("Enter");
        // The last run's screen shows the same words until "clear" has run:
        // this run is known to have started once it noted its number.
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return !ReadFile(dir / "pid.txt").empty(); }))
            << road.name;
        ASSERT_TRUE(tmux.WaitFor("Keys read: 0")) << road.name << "\n" << tmux.Capture();
        road.end();
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return ProcessGone(dir / "pid.txt"); })) << road.name;
        tmux.SendKeys("stty -g > after.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) {
            return std::filesystem::exists(dir / "after.txt") && !ReadFile(dir / "after.txt").empty();
        })) << road.name
            << "\n"
            << tmux.Capture();
        EXPECT_EQ(ReadFile(dir / "after.txt"), ReadFile(dir / "before.txt")) << road.name;
        // The frame stays readable; the shell's next prompt follows it.
        EXPECT_NE(tmux.Capture().find("Key codes"), std::string::npos) << road.name;
    }
}

TEST(TerminalKeys, ATooSmallTerminalGetsAMessageAndThePageComesBack) {
    TempDir dir;
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    tmux.SendKeys(ShellQuote(kTool) + " pid.txt", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Keys read: 0"));
    tmux.SendKeys("x", true);
    ASSERT_TRUE(tmux.WaitFor("Keys read: 1"));
    std::string before = tmux.Capture(true);
    tmux.Resize(60, 20);
    EXPECT_TRUE(tmux.WaitFor("needs a terminal of at least 80 x 24")) << tmux.Capture();
    tmux.Resize(80, 25);
    ASSERT_TRUE(tmux.WaitFor("Keys read: 1")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture(true), before);
    tmux.SendKeys("C-q");
}
