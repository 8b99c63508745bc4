// A stored value longer than the installer's field, edited on a real
// terminal (tmux): a Linux inbound path of 70 characters, typed into
// behind the field's last column, is saved whole.
#include "tests/support/installer_answers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::string kInstall = INSTALL_BIN;

// The 56 cells of the field under every question (row 13, columns 12 to 67).
std::string FieldCells(const TmuxSession& tmux) {
    std::vector<std::vector<std::string>> cells = tmux.Cells();
    std::string field;
    if (cells.size() < 13) return field;
    for (std::size_t column = 11; column < 67 && column < cells[12].size(); ++column) field += cells[12][column];
    return field;
}

}  // namespace

TEST(InstallerWithALongStoredValue, TypingBehindTheFieldsEndLosesNothing) {
    const std::string inbound = "ftn/nodes/2-5020-1234.567/inbound/from-the-uplink/secure/incoming-tic/";
    ASSERT_EQ(inbound.size(), 70u);
    // Ctrl+Right goes to the path's last character, the "/": the letters go
    // in before it until the line holds its 80 characters; the rest are
    // refused.
    const std::string typed = "abcdefghijklmn";
    const std::string edited = inbound.substr(0, 69) + typed.substr(0, 10) + "/";
    TempDir dir;
    std::filesystem::create_directories(dir / inbound);
    std::filesystem::create_directories(dir / edited);
    WriteFile(dir / "quillox.cfg", inbound + "\r\n" + inbound +
                                       "\r\nOld BBS\r\n1:2/3\r\n1:2/4\r\nFILES\r\nSysop\r\nOrigin\r\nc1\r\nc2\r\n\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    tmux.SendKeys(ShellQuote(kInstall) + "; echo \"exit=$?\" > exit.txt", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
    tmux.SendKeys("Space");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return FieldCells(tmux) == inbound.substr(0, 56); }))
        << tmux.Capture();

    for (int i = 0; i < 3; ++i) tmux.SendKeys("C-Right");
    tmux.SendKeys(typed, true);
    // The field shows the end of the line, the cursor in its last column on
    // the "/" that the letters went in before. (Checked without stopping:
    // the keys after it must still reach the installer.)
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) {
        return tmux.Cursor() == std::make_pair(67, 13) && FieldCells(tmux) == edited.substr(24);
    })) << tmux.Capture();
    // Ctrl+Left goes back to the start, which the field shows again.
    tmux.SendKeys("C-Left");
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) {
        return tmux.Cursor() == std::make_pair(12, 13) && FieldCells(tmux) == edited.substr(0, 56);
    })) << tmux.Capture();
    tmux.SendKeys("Enter");

    for (const char* question :
         {"Enter the full path to your TIC file directory", "Enter the Name of your BBS or organisation"}) {
        ASSERT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
        tmux.SendKeys("Enter");
    }
    KeepTheRemainingAnswersAndSave(tmux);
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return std::filesystem::exists(dir / "exit.txt"); }))
        << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=0\n");
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ(saved[0], edited);
    EXPECT_EQ(saved[1], inbound);
}
