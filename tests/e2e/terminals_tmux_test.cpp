// The installer on the terminals sysops use, driven in tmux: terminals
// without cursor addressing.
#include "tests/support/tmux.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string kInstall = INSTALL_BIN;

// Existing directories for the first two questions, then the other lines.
const std::string kConfiguration =
    "IN\\\r\nIN\\\r\nOld BBS\r\n1:2/3\r\n1:2/4\r\nFILES\r\nSysop\r\nOrigin\r\nc1\r\nc2\r\n\r\n";

// A node whose quillox.cfg holds the given first lines over kConfiguration's.
void MakeNode(const TempDir& dir, const std::vector<std::string>& firstLines = {}) {
    std::filesystem::create_directories(dir / "in");
    std::vector<std::string> lines = SplitCrLf(kConfiguration);
    std::copy(firstLines.begin(), firstLines.end(), lines.begin());
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(dir / "quillox.cfg", text);
}

bool WaitForFile(const TmuxSession& tmux, const std::filesystem::path& file) {
    return tmux.WaitUntil([&](const std::string&) { return !ReadFile(file).empty(); });
}

}  // namespace

TEST(InstallerTerminals, ATerminalWithoutCursorAddressingIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    MakeNode(dir);
    ASSERT_TRUE(CompileTerminfo(dir / "terminfo", "sysop-glass|a terminal without cursor addressing,\n"
                                                  "\tcols#80, lines#24,\n\tclear=^L, cr=\\r,\n"));
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    struct Case {
        const char* terminal;
        std::string environment;
        const char* named;
    } cases[] = {
        {"dumb", "env TERM=dumb", "TERM=dumb"},
        {"none", "env -u TERM", "TERM is not set"},
        {"no cup", "env TERM=sysop-glass TERMINFO=" + ShellQuote((dir / "terminfo").string()), "TERM=sysop-glass"},
    };
    for (const Case& c : cases) {
        for (const char* file : {"before.txt", "after.txt", "err.txt", "exit.txt", "written.bin"})
            std::filesystem::remove(dir / file);
        tmux.SendKeys("clear; stty -g > before.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(WaitForFile(tmux, dir / "before.txt")) << c.terminal;
        tmux.RecordOutput(dir / "written.bin");
        tmux.SendKeys(c.environment + " " + ShellQuote(kInstall) + " 2> err.txt; echo $? > exit.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(WaitForFile(tmux, dir / "exit.txt")) << c.terminal << "\n" << tmux.Capture();
        tmux.StopRecording();
        tmux.SendKeys("stty -g > after.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(WaitForFile(tmux, dir / "after.txt")) << c.terminal;

        EXPECT_EQ(ReadFile(dir / "exit.txt"), "1\n") << c.terminal;
        std::string refusal = ReadFile(dir / "err.txt");
        EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;
        EXPECT_NE(refusal.find(c.named), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("needs a terminal with cursor addressing"), std::string::npos) << refusal;
        std::string written = ReadFile(dir / "written.bin");
        EXPECT_NE(written.find("exit.txt"), std::string::npos) << c.terminal;  // the record holds the run
        EXPECT_EQ(written.find('\x1b'), std::string::npos) << c.terminal << ": " << testing::PrintToString(written);
        EXPECT_EQ(ReadFile(dir / "after.txt"), ReadFile(dir / "before.txt")) << c.terminal;
    }
}
