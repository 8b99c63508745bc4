// Both programs' command lines: --help and --version answer at once; a
// wrong command line ends the program before it does anything, with one
// line that says what is wrong, the usage, and exit code 64.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Runs the two programs as a user would from a shell and checks what they answer. Each run happens
// in a fresh temporary folder and comes back as one value holding the exit code, standard output
// and standard error, the two streams kept apart so a test can demand that one of them is empty.
// Two tests walk tables of command lines and compare the answers; the last follows one run through
// to the packet it leaves in the inbound folder.
struct Answer {
    // Neither 0 nor 64, so an answer that was never filled in matches no expected exit code.
    int exitCode = -1;
    std::string out, err;
};

// The program run in dir with no terminal and nothing to read.
Answer RunProgram(const TempDir& dir, const std::string& program, const std::string& args) {
    // The program's path is quoted but args is not, so the shell splits it: "-x quillox.cfg"
    // arrives as two arguments. setsid takes the controlling terminal away, which redirecting the
    // streams alone would not do.
    RunResult run = RunIn(dir.path(), "setsid " + ShellQuote(program) + " " + args + " </dev/null 2>err.txt");
    return {run.exitCode, run.output, ReadFile(dir / "err.txt")};
}

// Without a line end find gives npos and the whole text comes back; "a\nb" gives "a".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerWithExitCodeZero) {
    struct Case {
        const char* program;
        const char* args;
        std::string out;  // the whole answer, or the first lines of a usage
    } cases[] = {
        {QUILLOX_BIN, "--version", "quillox " QUILLOX_VERSION "\n"},
        {QUILLOX_BIN, "-V", "quillox " QUILLOX_VERSION "\n"},
        {QUILLOX_BIN, "--help",
         "Usage: quillox [--positional] [--done DIR] [--bad DIR] [--remove] [--kludges]\n"
         "               [--charset NAME] [--sequence FILE] [--split KB] [--log FILE] [--quiet]\n"
         "               [--dry-run] [--links FILE] [--diz] [--template FILE] [--keywords]\n"
         "               [--no-kludges] [--no-quiet] [--no-diz] [--no-remove]\n"
         "               [--] [configuration-file]"},
        {QUILLOX_BIN, "-h",
         "Usage: quillox [--positional] [--done DIR] [--bad DIR] [--remove] [--kludges]\n"
         "               [--charset NAME] [--sequence FILE] [--split KB] [--log FILE] [--quiet]\n"
         "               [--dry-run] [--links FILE] [--diz] [--template FILE] [--keywords]\n"
         "               [--no-kludges] [--no-quiet] [--no-diz] [--no-remove]\n"
         "               [--] [configuration-file]"},
        {INSTALL_BIN, "--version", "quillox-install " QUILLOX_VERSION "\n"},
        {INSTALL_BIN, "-V", "quillox-install " QUILLOX_VERSION "\n"},
        {INSTALL_BIN, "--help", "Usage: quillox-install"},
        {INSTALL_BIN, "-h", "Usage: quillox-install"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Answer answer = RunProgram(dir, c.program, c.args);
        const std::string where = std::string(c.program) + " " + c.args;
        EXPECT_EQ(answer.exitCode, 0) << where;
        EXPECT_EQ(answer.err, "") << where;
        // A final newline in the table marks a complete answer, compared exactly. The others are
        // compared as a prefix; an output shorter than the prefix simply fails to match, since
        // substr stops at its end.
        if (c.out.ends_with('\n')) EXPECT_EQ(answer.out, c.out) << where;
        else EXPECT_EQ(answer.out.substr(0, c.out.size()), c.out) << where << "\n" << answer.out;
    }
}

// Each case gets a working configuration and a waiting ticket, so an untouched inbound folder
// shows that the program stopped early and not that it had nothing to do.
TEST(CommandLine, AWrongCommandLineEndsWithOneLineTheUsageAndSixtyFour) {
    struct Case {
        const char* program;
        const char* args;
        // The whole first line of standard error, without its line end.
        const char* said;
    } cases[] = {
        {QUILLOX_BIN, "--bogus", "quillox: unknown option --bogus"},
        {QUILLOX_BIN, "-x quillox.cfg", "quillox: unknown option -x"},
        {QUILLOX_BIN, "--done", "quillox: option --done needs a directory"},
        {QUILLOX_BIN, "--charset bogus",
         "quillox: option --charset takes CP437, CP850, CP852, CP866, CP1251, KOI8-R, LATIN-1, UTF-8, not bogus"},
        {QUILLOX_BIN, "--charset=CP-866 quillox.cfg",
         "quillox: option --charset takes CP437, CP850, CP852, CP866, CP1251, KOI8-R, LATIN-1, UTF-8, not CP-866"},
        {QUILLOX_BIN, "--charset", "quillox: option --charset needs a character set"},
        {QUILLOX_BIN, "quillox.cfg --keywords", "quillox: option --keywords after the configuration file's name"},
        {QUILLOX_BIN, "quillox.cfg --help", "quillox: option --help after the configuration file's name"},
        {INSTALL_BIN, "--bogus", "quillox-install: unknown option --bogus"},
        {INSTALL_BIN, "-x", "quillox-install: unknown option -x"},
        {INSTALL_BIN, "plain --version", "quillox-install: option --version after a parameter"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // A node the poster could announce from, were it to run.
        std::filesystem::create_directories(dir / "in");
        WriteFile(dir / "quillox.cfg", "in/\r\nin/\r\nBBS\r\n1:1/2\r\n1:1/2\r\nFILES\r\nSysop\r\nOrigin\r\n");
        WriteFile(dir / "in/a.tic", "Area FILES\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile A.ZIP\r\nDesc A\r\n");
        Answer answer = RunProgram(dir, c.program, c.args);
        const std::string where = std::string(c.program) + " " + c.args;
        EXPECT_EQ(answer.exitCode, 64) << where;
        EXPECT_EQ(FirstLine(answer.err), c.said) << where;
        // The leading newline requires the usage to start a line of its own below the message.
        EXPECT_NE(answer.err.find("\nUsage: "), std::string::npos) << where << "\n" << answer.err;
        EXPECT_EQ(answer.out, "") << where;
        // The ticket is still there and no packet has joined it.
        EXPECT_EQ(ListDirectory(dir / "in"), std::vector<std::string>{"a.tic"}) << where;
    }
}

// "--" ends the options: a configuration file whose name begins with "-".
TEST(CommandLine, AConfigurationNamedWithADashComesAfterTwoDashes) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "-node.cfg", "in/\r\nin/\r\nBBS\r\n1:1/2\r\n1:1/2\r\nFILES\r\nSysop\r\nOrigin\r\n");
    WriteFile(dir / "in/a.tic", "Area FILES\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile A.ZIP\r\nDesc A\r\n");
    // Without the two dashes a word starting with "-" is read as an option, as "-x" is in the test
    // above.
    Answer answer = RunProgram(dir, QUILLOX_BIN, "-- -node.cfg");
    EXPECT_EQ(answer.exitCode, 0) << answer.out << answer.err;
    std::vector<std::string> inbound = ListDirectory(dir / "in");
    // The ticket and one new file. This must be an ASSERT, because the next line indexes the list
    // and would read past the end of an empty one.
    ASSERT_EQ(inbound.size(), 2u) << answer.out;
    // Relies on the packet being listed ahead of a.tic.
    EXPECT_TRUE(inbound[0].ends_with(".pkt")) << inbound[0];
}
