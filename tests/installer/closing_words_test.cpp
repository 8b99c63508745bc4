// The lines that the installer prints after a save: each path one word to
// the shell, and the command line kept whole through binkd's quotes and
// cron's percent signs.
#include "installer/closing_words.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace installer;
using testing_support::RunIn;
using testing_support::TempDir;

TEST(ClosingWords, EachPathIsOneShellWordInEveryCommandLine) {
    struct Case {
        const char* config;
        std::string command, binkd, cron;
    } cases[] = {
        {"/var/spool/ftn/etc/quillox.cfg", "/usr/bin/quillox /var/spool/ftn/etc/quillox.cfg",
         "\"/usr/bin/quillox /var/spool/ftn/etc/quillox.cfg\"", "/usr/bin/quillox /var/spool/ftn/etc/quillox.cfg"},
        {"/srv/it's mine/quillox.cfg", "/usr/bin/quillox '/srv/it'\\''s mine/quillox.cfg'",
         "\"/usr/bin/quillox '/srv/it'\\\\''s mine/quillox.cfg'\"",
         "/usr/bin/quillox '/srv/it'\\''s mine/quillox.cfg'"},
        {"/srv/100%/quillox.cfg", "/usr/bin/quillox /srv/100%/quillox.cfg",
         "\"/usr/bin/quillox /srv/100%/quillox.cfg\"", "/usr/bin/quillox /srv/100\\%/quillox.cfg"},
        {"/srv/a\"b\\c $HOME/quillox.cfg", "/usr/bin/quillox '/srv/a\"b\\c $HOME/quillox.cfg'",
         "\"/usr/bin/quillox '/srv/a\\\"b\\\\c $HOME/quillox.cfg'\"",
         "/usr/bin/quillox '/srv/a\"b\\c $HOME/quillox.cfg'"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<std::string> lines = ClosingWordsFor(c.config, "/usr/bin/quillox");
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], std::string("Configuration saved in ") + c.config);
        EXPECT_EQ(lines[2], "  " + c.command) << c.config;
        EXPECT_EQ(lines[4], "  exec " + c.binkd + " *.tic") << c.config;
        EXPECT_EQ(lines[6], "  */15 * * * * " + c.cron) << c.config;
        // The shell reads the word back as the very path.
        EXPECT_EQ(RunIn(dir.path(), "printf '%s\\n' " + ShellWord(c.config)).output, std::string(c.config) + "\n");
    }
}
