// The interpreter's environment, built as DOS builds it, and the interpreter
// really started with it.
#include "installer/entries.h"
#include "installer/prompt_panel.h"
#include "installer/shell_to_dos.h"
#include "platform/console/console.h"
#include "platform/text/screen_text.h"
#include "screen/screen.h"
#include "shell/dos_shell.h"
#include "shell/dos_shell_internal.h"
#include "tests/support/key_script.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace shell;
using testing_support::ScriptedConsole;
using testing_support::TempDir;

namespace {

// Lays variables out as a DOS environment block: each text ends with a zero and one more zero ends
// the block. {"A=1"} becomes the three characters and two zeros; an empty list becomes a single
// zero.
std::vector<std::uint8_t> Block(const std::vector<std::string>& variables) {
    std::vector<std::uint8_t> block;
    for (const std::string& v : variables) {
        block.insert(block.end(), v.begin(), v.end());
        block.push_back(0);
    }
    block.push_back(0);
    return block;
}

// The texts of EnvCopy up to its empty text.
std::vector<std::string> Variables() {
    std::vector<std::string> texts;
    std::size_t at = 0;
    while (at < EnvCopy.size() && EnvCopy[at] != 0) {
        // Reads up to the next zero, so EnvCopy must hold a terminated text here; the step below
        // adds one to pass over that zero.
        std::string text(reinterpret_cast<const char*>(EnvCopy.data() + at));
        texts.push_back(text);
        at += text.size() + 1;
    }
    return texts;
}

// A command interpreter that records what it was given and ends at once.
std::string RecordingInterpreter(const TempDir& dir) {
    std::string path = (dir / "interpreter.sh").string();
    // /proc/$$/environ holds the environment as it was handed over at exec, in its original order
    // and with zeros between the texts, so the shell's own later changes don't show. $# records
    // the number of arguments.
    testing_support::WriteFile(path, "#!/bin/sh\ncat /proc/$$/environ > '" + dir.str() + "/env.bin'\necho $# > '" +
                                         dir.str() + "/args.txt'\n");
    // The file is started as a program, so it needs its execute bit.
    chmod(path.c_str(), 0755);
    return path;
}

// Takes only texts that end with a zero; bytes after the last zero are dropped.
std::vector<std::string> SplitNul(const std::string& bytes) {
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') {
            texts.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    return texts;
}

}  // namespace

// Each case goes through the same four steps: make the prompt variable, clear the copy, copy the
// given block, replace the prompt. The first variable starting with PROMPT= is taken out, the
// others close up in their order, and the new prompt goes to the end.
TEST(ShellEnvironment, OldPromptOutNewPromptLast) {
    const std::string prompt = "PROMPT=$mHello$_$p$g";
    struct Case {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> passed;
    } cases[] = {
        {"no prompt variable",
         {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"},
         {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", prompt}},
        {"prompt in the middle",
         {"COMSPEC=C:\\COMMAND.COM", "PROMPT=$p$g", "PATH=C:\\DOS"},
         {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", prompt}},
        {"prompt first", {"PROMPT=$p$g", "A=1"}, {"A=1", prompt}},
        {"prompt last", {"A=1", "PROMPT=[$p]"}, {"A=1", prompt}},
        {"only the first prompt goes", {"PROMPT=1", "B=2", "PROMPT=3"}, {"B=2", "PROMPT=3", prompt}},
        {"a longer name is another variable", {"MYPROMPT=x", "A=1"}, {"MYPROMPT=x", "A=1", prompt}},
        {"an empty environment", {}, {prompt}},
    };
    for (const Case& c : cases) {
        MakePromptVariable("Hello");
        ClearEnvCopy();
        ASSERT_TRUE(CopyEnvironment(Block(c.given))) << c.name;
        ASSERT_TRUE(ReplacePrompt()) << c.name;
        EXPECT_EQ(Variables(), c.passed) << c.name;
        // The prompt variable ends with its zero and the environment's.
        std::size_t end = static_cast<std::size_t>(EnvEnd) + PromptVariable.size();
        // EnvEnd is where the new prompt starts and PromptVariable's size counts both zeros. With
        // "A=1" before it, the prompt starts at 4, on the zero that used to end the block.
        EXPECT_EQ(EnvCopy[end - 1], 0) << c.name;
        EXPECT_EQ(EnvCopy[end - 2], 0) << c.name;
    }
}

TEST(ShellEnvironment, AnEnvironmentThatDoesNotFitIsRefused) {
    // The longest message that keeps both zeros.
    MakePromptVariable(std::string(PromptVariableSize - 17, 'm'));
    // The fixed text PROMPT=$m and $_$p$g takes 15 bytes and the two zeros 2, hence the 17 taken
    // off the message's length.
    EXPECT_EQ(PromptVariable.size(), PromptVariableSize);
    EXPECT_EQ(PromptVariable[PromptVariableSize - 1], 0);
    EXPECT_EQ(PromptVariable[PromptVariableSize - 2], 0);
    // With the message "x" the new prompt takes 18 bytes, "BIG=" and a zero 5.
    MakePromptVariable("x");
    ClearEnvCopy();
    // "BIG=", the value and two zeros come to EnvSize + 58 bytes, so the copy itself is refused.
    EXPECT_FALSE(CopyEnvironment(Block({"BIG=" + std::string(EnvSize + 52, 'b')})));
    ClearEnvCopy();
    // The variable and its zero take EnvSize - 8 bytes, which can be copied, but 18 more for the
    // prompt don't fit.
    ASSERT_TRUE(CopyEnvironment(Block({"BIG=" + std::string(EnvSize - 13, 'b')})));
    EXPECT_FALSE(ReplacePrompt());
    ClearEnvCopy();
    // Here the variable and its zero take EnvSize - 17 bytes; with the prompt's 18 that is EnvSize
    // + 1.
    ASSERT_TRUE(CopyEnvironment(Block({"BIG=" + std::string(EnvSize - 22, 'b')})));
    EXPECT_FALSE(ReplacePrompt());  // one byte too many
    ClearEnvCopy();
    // BIG takes EnvSize - 43 bytes and the old prompt 38. Kept together with the new prompt they
    // would need EnvSize + 13; without the old one, EnvSize - 25 is enough. The room must
    // therefore be measured after the removal.
    ASSERT_TRUE(CopyEnvironment(Block({"BIG=" + std::string(EnvSize - 48, 'b'), "PROMPT=" + std::string(30, 'p')})));
    EXPECT_TRUE(ReplacePrompt());  // fits once the old prompt is out
}

// Linux logins carry kilobytes (Debian's stock LS_COLORS alone is about
// 1.5 KB); the block takes them up to its last byte.
TEST(ShellEnvironment, LoginEnvironmentsFitUpToTheBlocksLastByte) {
    const std::string lsColors = "LS_COLORS=" + std::string(1510, 'c');
    struct Case {
        const char* name;
        std::vector<std::string> given;
    } cases[] = {
        {"a terminal login of 3.5 KB", {lsColors, "PATH=/usr/local/bin:/usr/bin:/bin", "X=" + std::string(1900, 'x')}},
        {"a desktop login of 5 KB", {lsColors, "XDG_DATA_DIRS=" + std::string(3500, 'd'), "PROMPT=$p$g"}},
        {"the whole block", {"BIG=" + std::string(EnvSize - 23, 'b')}},
    };
    for (const Case& c : cases) {
        MakePromptVariable("x");
        ClearEnvCopy();
        ASSERT_TRUE(CopyEnvironment(Block(c.given))) << c.name;
        ASSERT_TRUE(ReplacePrompt()) << c.name;
        std::vector<std::string> passed = Variables();
        ASSERT_FALSE(passed.empty()) << c.name;
        EXPECT_EQ(passed.front(), c.given.front()) << c.name;
        EXPECT_EQ(passed.back(), "PROMPT=$mx$_$p$g") << c.name;
    }
    // EnvEnd still describes the last case run, so "the whole block" must stay last in the table.
    // Its variable takes EnvSize - 18 bytes and the prompt the remaining 18.
    EXPECT_EQ(static_cast<std::size_t>(EnvEnd) + PromptVariable.size(), EnvSize);
}

TEST(RunCommandShell, StartsTheInterpreterWithTheEnvironmentAndNoArguments) {
    TempDir dir;
    std::string interpreter = RecordingInterpreter(dir);
    // Replaces the test process's whole environment until the end of the test, so the list
    // compared below can be exact.
    testing_support::ScopedEnvironment environment({"PATH=/usr/bin:/bin", "COMSPEC=" + interpreter, "PROMPT=$p$g"});
    ScriptedConsole console;
    ASSERT_TRUE(RunCommandShell("Hello"));
    // The console is handed over once and taken back once around the interpreter.
    EXPECT_EQ(console.suspends, 1);
    EXPECT_EQ(console.resumes, 1);
    EXPECT_EQ(testing_support::ReadFile(dir / "args.txt"), "0\n");
    std::vector<std::string> env = SplitNul(testing_support::ReadFile(dir / "env.bin"));
    ASSERT_FALSE(env.empty());
    EXPECT_EQ(env.back(), "PROMPT=$mHello$_$p$g");
    EXPECT_EQ(std::count_if(env.begin(), env.end(), [](const std::string& v) { return v.starts_with("PROMPT="); }), 1);
    EXPECT_EQ(env, (std::vector<std::string>{"PATH=/usr/bin:/bin", "COMSPEC=" + interpreter, "PROMPT=$mHello$_$p$g"}));
}

TEST(RunCommandShell, WithoutComspecTheUsersShellStandsIn) {
    TempDir dir;
    std::string interpreter = RecordingInterpreter(dir);
    testing_support::ScopedEnvironment environment({"PATH=/usr/bin:/bin", "SHELL=" + interpreter});
    ScriptedConsole console;
    ASSERT_TRUE(RunCommandShell("x"));
    EXPECT_EQ(testing_support::ReadFile(dir / "args.txt"), "0\n");
    // A missing interpreter starts nothing and says nothing.
    setenv("COMSPEC", (dir / "nothing-here").c_str(), 1);
    // True means that the environment could be built, not that an interpreter ran. COMSPEC is
    // changed between the two calls, so it has to be looked up at each one.
    EXPECT_TRUE(RunCommandShell("x"));
}

TEST(ShellToDos, ScreenClearedForTheShellAndRestoredExactly) {
    TempDir dir;
    testing_support::ScopedEnvironment environment({"PATH=/usr/bin:/bin", "COMSPEC=" + RecordingInterpreter(dir)});
    ScriptedConsole console;
    screen::ClearEditBuffer();
    installer::PanelText = "Enter the Name of your BBS or organisation";
    installer::ShowMessagePanel();
    screen::EditBuffer[0] = "My Board";
    std::vector<std::vector<std::uint8_t>> pages;
    std::vector<std::string> shellScreen;
    // Suspend comes just before the interpreter gets the terminal, so these rows are what its user
    // sees first.
    console.onSuspend = [&] {
        for (int row = 1; row <= 4; ++row) shellScreen.push_back(ScriptedConsole::RowText(row, 1, 68));
    };
    // Copies the page before each key is handed out; comparing two copies shows whether the shell
    // left a trace.
    console.beforeKey = [&] {
        pages.emplace_back(platform::TextPage(), platform::TextPage() + platform::TextPageBytes);
    };
    for (const platform::KeyEvent& key : testing_support::KeyScript("{End} two{F5}{Enter}")) console.Press(key);
    installer::Entry got = installer::EnterText({.allowSpace = true});
    EXPECT_EQ(got.str(), "My Board two");
    // The page as F5 was pressed, and as the next key came after the shell.
    ASSERT_EQ(pages.size(), 7u);
    EXPECT_EQ(pages[5], pages[6]);
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 23), "My Board two");
    ASSERT_EQ(shellScreen.size(), 4u);
    EXPECT_EQ(shellScreen[0], "\xDA" + std::string(66, '\xC4') + "\xBF");
    EXPECT_EQ(shellScreen[1], "\xB3 Install quillox shell, enter 'EXIT' to return to install program \xB3");
    EXPECT_EQ(shellScreen[2], "\xC0" + std::string(66, '\xC4') + "\xD9");
    // A blank fourth row shows that the installer's panel was cleared before the shell's box was
    // drawn.
    EXPECT_EQ(shellScreen[3], std::string(68, ' '));
    std::vector<std::string> env = SplitNul(testing_support::ReadFile(dir / "env.bin"));
    ASSERT_FALSE(env.empty());
    // In the locale's character set (never code page 437 bytes): 223 bytes
    // in any single-byte set, more in UTF-8.
    const platform::ScreenCharset& charset = platform::LocaleCharset();
    // The prompt repeats the three rows of the box, joined by $_, which DOS shows as a new line.
    EXPECT_EQ(env.back(), "PROMPT=$m" + charset.Characters(shellScreen[0]) + "$_" + charset.Characters(shellScreen[1]) +
                              "$_" + charset.Characters(shellScreen[2]) + "$_$p$g");
    EXPECT_EQ(env.back().find('\xDA'), std::string::npos);
}

TEST(ShellToDos, AnEnvironmentTooLargeIsToldAndEditingResumes) {
    TempDir dir;
    testing_support::ScopedEnvironment environment(
        {"PATH=/usr/bin:/bin", "COMSPEC=" + RecordingInterpreter(dir), "BIG=" + std::string(EnvSize, 'b')});
    ScriptedConsole console;
    std::vector<std::string> messages;
    // The message is on the page only during its delay, so it is read from there.
    console.onWait = [&](unsigned) { messages.push_back(ScriptedConsole::RowText(11, 11, 68)); };
    screen::ClearEditBuffer();
    installer::PanelText = "Question";
    installer::ShowMessagePanel();
    screen::EditBuffer[0] = "keep me";
    for (const platform::KeyEvent& key : testing_support::KeyScript("{F5}{Enter}")) console.Press(key);
    EXPECT_EQ(installer::EnterText({.allowSpace = true}).str(), "keep me");
    // The refusal comes before the console is suspended, so the editor's page and text stay as
    // they were.
    EXPECT_EQ(console.suspends, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("The environment is too large to start the shell"), std::string::npos);
    // The interpreter writes this file as soon as it runs; its absence proves that nothing was
    // started.
    EXPECT_FALSE(std::filesystem::exists(dir / "env.bin"));
}
