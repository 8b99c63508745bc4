// The bad directory of --done: refused tickets and tickets that can never
// be filed go there (into --bad DIR when one is given, else DIR/bad/),
// each with its file only when --done would move that file, and nothing
// broken ever lands in the --done directory itself; a --bad DIR that is
// missing or fails the checks of --done ends the run before anything is
// written.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

TEST(DoneBad, BrokenAndRefusedTicketsGoIntoTheBadDirectoryAndNeverIntoTheDoneDirectory) {
    struct Case {
        const char* name;
        std::string ticket;             // t.tic's text
        bool young;                     // written just now, not a minute ago
        const char* file;               // a file in the ticket directory ("" none), "hello" in it
        std::vector<std::string> bad;   // what the bad directory holds after the run
        std::vector<std::string> left;  // what stays in the ticket directory
        const char* said;               // a line of the screen
    };
    const std::string from = "From 1:1/1\r\nPw guess\r\n";  // no password of the links file
    const Case cases[] = {
        {"an empty ticket", "", false, "", {"t.tic"}, {}, "Ticket t.tic skipped: it is empty"},
        {"a young empty ticket",
         "",
         true,
         "",
         {},
         {"t.tic"},
         "Ticket t.tic waits: it is empty, and younger than a minute"},
        {"no Area line, its file matching",
         "File NEWS.ZIP\r\nSize 5\r\n",
         false,
         "NEWS.ZIP",
         {"NEWS.ZIP", "t.tic"},
         {},
         "Ticket t.tic skipped: it has no Area line"},
        {"no Area line, its file not matching its Size",
         "File NEWS.ZIP\r\nSize 99\r\n",
         false,
         "NEWS.ZIP",
         {"t.tic"},
         {"NEWS.ZIP"},
         "Ticket t.tic: its file NEWS.ZIP has 5 bytes, the ticket says 99 (it may still be arriving); it stays, and "
         "the ticket goes alone"},
        {"no Area line, its file a packet",
         "File 0000FFFF.PKT\r\n",
         false,
         "0000FFFF.PKT",
         {"t.tic"},
         {"0000FFFF.PKT"},
         "Ticket t.tic: its file 0000FFFF.PKT is a packet, never taken as a received file; it stays, and the ticket "
         "goes alone"},
        {"no Area line, its file not there",
         "File NEWS.ZIP\r\n",
         false,
         "",
         {"t.tic"},
         {},
         "Ticket t.tic skipped: it has no Area line"},
        {"a young ticket without an Area line",
         "File NEWS.ZIP\r\n",
         true,
         "NEWS.ZIP",
         {},
         {"NEWS.ZIP", "t.tic"},
         "Ticket t.tic waits: it has no Area line, and younger than a minute"},
        {"no plain file name",
         "Area FILES\r\nFile ../NEWS.ZIP\r\nFrom 1:1/1\r\nPw secret\r\n",
         false,
         "",
         {"t.tic"},
         {},
         "Ticket t.tic skipped: its file name is no plain name"},
        {"a refused ticket with its file",
         "Area FILES\r\nFile NEWS.ZIP\r\n" + from,
         false,
         "NEWS.ZIP",
         {"NEWS.ZIP", "t.tic"},
         {},
         "Ticket t.tic refused, not announced: its password is wrong for the link 1:1/1"},
        {"a young refused ticket",
         "Area FILES\r\nFile NEWS.ZIP\r\n" + from,
         true,
         "NEWS.ZIP",
         {"NEWS.ZIP", "t.tic"},
         {},
         "Ticket t.tic refused, not announced: its password is wrong for the link 1:1/1"},
    };
    // The bad directory as --done makes it, as --bad names it, and as the
    // setting Bad names it.
    for (const char* where : {"DIR/bad", "--bad", "Bad"}) {
        for (const Case& c : cases) {
            const std::string label = std::string(where) + ": " + c.name;
            PosterNode node;
            std::filesystem::create_directories(node.root() / "done");
            PosterSetup setup;
            node.WriteConfig(setup);
            std::string args = "--links links --done done";
            std::filesystem::path bad = node.root() / "done/bad";
            if (std::string(where) != "DIR/bad") {
                bad = node.root() / "broken";
                std::filesystem::create_directories(bad);
            }
            if (std::string(where) == "--bad") args += " --bad broken";
            if (std::string(where) == "Bad")
                WriteFile(node.root() / "quillox.cfg", ReadFile(node.root() / "quillox.cfg") + "Bad broken\r\n");
            WriteFile(node.root() / "links", "1:1/1 secret\n");
            // A good pair beside it, announced and moved into DIR.
            WriteFile(node.tic() / "good.tic", "Area FILES\r\nFile GOOD.ZIP\r\nFrom 1:1/1\r\nPw secret\r\n");
            WriteFile(node.tic() / "GOOD.ZIP", "g");
            SetArrival(node.tic() / "good.tic", 1);
            WriteFile(node.tic() / "t.tic", c.ticket);
            if (!c.young) SetArrival(node.tic() / "t.tic", 2);
            if (*c.file) WriteFile(node.tic() / c.file, "hello");
            RunResult run = node.Run(args);
            ASSERT_EQ(run.exitCode, 0) << label << "\n" << run.output;
            EXPECT_TRUE(HasLineStarting(run.output, c.said)) << label << "\n" << run.output;
            // The --done directory holds the good pair only (and DIR/bad).
            std::vector<std::string> done{"GOOD.ZIP", "good.tic"};
            if (std::string(where) == "DIR/bad" && !c.bad.empty()) done.insert(done.begin() + 1, "bad");
            EXPECT_EQ(ListDirectory(node.root() / "done"), done) << label;
            if (!c.bad.empty() || std::filesystem::exists(bad)) {
                EXPECT_EQ(ListDirectory(bad), c.bad) << label << "\n" << run.output;
            }
            std::vector<std::string> left{".quillox.lock"};
            left.insert(left.end(), c.left.begin(), c.left.end());
            EXPECT_EQ(ListDirectory(node.tic()), left) << label;
            const std::string shown = std::string(where) == "DIR/bad" ? "done/bad" : "broken";
            if (!c.bad.empty()) {
                EXPECT_TRUE(HasLine(run.output, "Moved to " + shown + ": 1 refused or broken ticket(s), " +
                                                    std::to_string(c.bad.size() - 1) + " received file(s)"))
                    << label << "\n"
                    << run.output;
            }
            EXPECT_EQ(Count(node.AllPackets(), "Filename    :  "), 1u) << label;
        }
    }
}

TEST(DoneBad, ABadDirectoryThatIsMissingOrFailsTheChecksOfDoneEndsTheRunFirst) {
    struct Case {
        const char* name;
        const char* args;     // before the configuration's name
        const char* setting;  // a line after the eleven, "" none
        bool needsRoot;
        int exitCode;
        const char* said;  // the start of the first line of standard error
    };
    const Case cases[] = {
        {"a missing directory", "--done done --bad missing", "", false, 3, "quillox: Not run: --bad missing: "},
        {"--bad without --done", "--bad broken", "", false, 64,
         "quillox: option --bad (the setting Bad) needs --done DIR (the setting Done)"},
        {"the setting Bad without Done", "", "Bad broken", false, 64,
         "quillox: option --bad (the setting Bad) needs --done DIR (the setting Done)"},
        {"--remove without --done", "--remove", "", false, 64,
         "quillox: option --remove (the setting Remove) needs --done DIR (the setting Done)"},
        {"--bad without its directory", "--done done --bad", "", false, 64, "quillox: option --bad needs a directory"},
        {"the --done directory itself", "--done done --bad done/", "", false, 5,
         "quillox: Not run: --bad done/: it is the --done directory itself"},
        {"the ticket directory", "--done done --bad 'C:\\FD\\TIC\\'", "", false, 5,
         "quillox: Not run: --bad C:\\FD\\TIC\\: it is the ticket directory itself"},
        {"a directory that takes no entry", "--done done --bad locked", "", false, 5,
         "quillox: Not run: --bad locked: it takes no new entry"},
        {"a link that another user made", "--done done --bad planted", "", true, 5,
         "quillox: Not run: --bad planted: it is a link that another user made"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            skipped += std::string(" ") + c.name + ";";
            continue;
        }
        PosterNode node;
        for (const char* dir : {"done", "broken", "locked"}) std::filesystem::create_directories(node.root() / dir);
        // A directory that takes no entry: one this user may not write, or
        // for root (who writes anywhere) a file system mounted read-only.
        std::optional<SmallFileSystem> readOnly;
        if (geteuid() != 0) {
            chmod((node.root() / "locked").c_str(), 0555);
        } else if (std::string(c.name) == "a directory that takes no entry") {
            readOnly.emplace(node.root() / "locked", "64k");
            if (!readOnly->mounted() ||
                std::system(("mount -o remount,ro " + ShellQuote((node.root() / "locked").string())).c_str()) != 0) {
                skipped += std::string(" ") + c.name + " (no read-only file system to be had);";
                continue;
            }
        }
        std::filesystem::create_symlink("broken", node.root() / "planted");
        lchown((node.root() / "planted").c_str(), 65534, 65534);
        node.WriteConfig({});
        if (*c.setting)
            WriteFile(node.root() / "quillox.cfg", ReadFile(node.root() / "quillox.cfg") + c.setting + "\r\n");
        node.AddTicket("t.tic", "files", "NEWS.ZIP", "news", 1);
        WriteFile(node.tic() / "NEWS.ZIP", "n");
        WriteFile(node.tic() / "e.tic", "");
        SetArrival(node.tic() / "e.tic", 2);
        RunResult run = node.Run(std::string(c.args) + " 2>err.txt");
        std::string err = ReadFile(node.root() / "err.txt");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output << err;
        EXPECT_TRUE(err.starts_with(c.said)) << c.name << "\n" << err;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        EXPECT_EQ(ListDirectory(node.tic()), (std::vector<std::string>{"NEWS.ZIP", "e.tic", "t.tic"})) << c.name;
        EXPECT_TRUE(ListDirectory(node.root() / "done").empty()) << c.name;
        EXPECT_TRUE(ListDirectory(node.root() / "broken").empty()) << c.name;
        chmod((node.root() / "locked").c_str(), 0755);
    }
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}
