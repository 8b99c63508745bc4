// The installed form: cmake --install puts both programs, their manual
// pages, the user's manual and the example configurations under the prefix
// (below DESTDIR when that is set), and the installed programs run.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

TEST(InstalledForm, CmakeInstallPutsEverythingUnderThePrefixAndTheProgramsRun) {
    ASSERT_TRUE(HaveTool("cmake")) << ToolMissing("cmake", "cmake");
    TempDir dir;
    struct Case {
        const char* name;
        std::string destdir;
        std::string prefix;
        std::filesystem::path root;  // where the prefix's files land
    } cases[] = {
        {"a prefix", "", dir.str() + "/opt", dir / "opt"},
        {"a staging DESTDIR", dir.str() + "/stage", "/usr", dir / "stage/usr"},
    };
    for (const Case& c : cases) {
        RunResult install =
            RunIn(dir.path(), "env DESTDIR=" + ShellQuote(c.destdir) + " cmake --install " + ShellQuote(BUILD_DIR) +
                                  " --prefix " + ShellQuote(c.prefix) + " 2>&1");
        ASSERT_EQ(install.exitCode, 0) << c.name << "\n" << install.output;
        for (const char* file :
             {"bin/quillox", "bin/quillox-install", "share/man/man1/quillox.1", "share/man/man1/quillox-install.1",
              "share/doc/quillox/Quillox.doc", "share/doc/quillox/README.md",
              "share/doc/quillox/examples/binkd/binkd.cfg", "share/doc/quillox/examples/binkd/announce.ctl",
              "share/doc/quillox/examples/binkd/nopost.ctl", "share/doc/quillox/examples/binkd/links",
              "share/doc/quillox/examples/crashmail/crashmail.prefs", "share/doc/quillox/examples/husky/config",
              "share/doc/quillox/examples/husky/quillox.cfg", "share/doc/quillox/examples/husky/after-session.sh",
              "share/doc/quillox/examples/logrotate/quillox", "share/doc/quillox/examples/templates/classic.tpl"})
            EXPECT_TRUE(std::filesystem::is_regular_file(c.root / file)) << c.name << ": " << file;
        EXPECT_FALSE(std::filesystem::exists(c.root / "bin/install")) << c.name;
        EXPECT_EQ(ReadFile(c.root / "share/doc/quillox/Quillox.doc"), ReadFile(SOURCE_DIR "/doc/Quillox.doc"));
        EXPECT_EQ(RunIn(dir.path(), ShellQuote((c.root / "bin/quillox").string()) + " --version").output,
                  "quillox " QUILLOX_VERSION "\n")
            << c.name;
        EXPECT_EQ(RunIn(dir.path(), ShellQuote((c.root / "bin/quillox-install").string()) + " --version").output,
                  "quillox-install " QUILLOX_VERSION "\n")
            << c.name;
        // The manual page sends the reader to the user's manual and the
        // examples where this installation put them.
        const std::string page = ReadFile(c.root / "share/man/man1/quillox.1");
        for (const char* file : {"/share/doc/quillox/Quillox.doc", "/share/doc/quillox/examples/"})
            EXPECT_NE(page.find(c.prefix + file), std::string::npos) << c.name << ": " << file;

        // make uninstall takes away every file that was installed, and under
        // a staging DESTDIR every directory too.
        RunResult uninstall = RunIn(dir.path(), "sh " + ShellQuote(SOURCE_DIR "/tools/uninstall.sh") + " " +
                                                    ShellQuote(BUILD_DIR "/install_manifest.txt") + " " +
                                                    ShellQuote(c.destdir) + " 2>&1");
        ASSERT_EQ(uninstall.exitCode, 0) << c.name << "\n" << uninstall.output;
        const std::filesystem::path top = c.destdir.empty() ? dir.path() : std::filesystem::path(c.destdir);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
            if (!c.destdir.empty() || !entry.is_directory()) left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << c.name;
        EXPECT_FALSE(std::filesystem::exists(c.root / "share/doc/quillox")) << c.name;
    }
}

// The manual pages render without a warning, and quillox(1) has every
// section a sysop looks for.
TEST(InstalledForm, TheManualPagesRenderCleanlyWithTheirSections) {
    ASSERT_TRUE(HaveTool("man")) << ToolMissing("man", "man-db");
    struct Page {
        const char* file;
        std::vector<std::string> sections;
    } pages[] = {
        {"quillox.1",
         {"SYNOPSIS", "OPTIONS", "CONFIGURATION FILE", "NOPOST.CTL", "TICKETS", "EXIT STATUS", "DOS NAMES ON LINUX",
          "A WHOLE NODE", "EXAMPLE", "ENVIRONMENT", "FILES", "SIGNALS", "LIMITS", "BUGS", "AUTHOR"}},
        {"quillox-install.1",
         {"SYNOPSIS", "DESCRIPTION", "QUESTIONS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES", "SIGNALS", "LIMITS",
          "BUGS", "AUTHOR"}},
    };
    for (const Page& page : pages) {
        TempDir dir;
        RunResult shown =
            RunIn(dir.path(), "env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                  ShellQuote(std::string(SOURCE_DIR "/doc/") + page.file) + " 2>warnings.txt");
        EXPECT_EQ(shown.exitCode, 0) << page.file;
        EXPECT_EQ(ReadFile(dir / "warnings.txt"), "") << page.file;
        for (const std::string& section : page.sections)
            EXPECT_NE(shown.output.find("\n" + section + "\n"), std::string::npos) << page.file << ": " << section;
    }
}

// The FILES section of each page renders every file as an entry of its own:
// a tag at the section's indent with its text below it (or beside a short
// tag), no tag twice, none swallowed into the text of the one before.
TEST(InstalledForm, EveryFileOfTheManualPagesHasAnEntryOfItsOwn) {
    ASSERT_TRUE(HaveTool("man")) << ToolMissing("man", "man-db");
    struct Page {
        const char* file;
        std::vector<std::string> entries;
    } pages[] = {
        {"quillox.1",
         {"quillox.cfg", "nopost.ctl", "announce.ctl", "the links file (--links)", "the log (--log)",
          "the template (--template)", "$XDG_STATE_HOME/quillox/quillox.seq", "the sequence file (--sequence)",
          ".quillox.lock", ".quillox.moves", ".quillox.seq", ".quillox.seq.lock", "*.pkt", "/usr/share/doc/quillox/"}},
        {"quillox-install.1",
         {"quillox.cfg", "quillox.exe, Install.exe, Quillox.doc", "/usr/share/doc/quillox/examples/"}},
    };
    for (const Page& page : pages) {
        TempDir dir;
        RunResult shown =
            RunIn(dir.path(), "env LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l " +
                                  ShellQuote(std::string(SOURCE_DIR "/doc/") + page.file) + " 2>/dev/null");
        ASSERT_EQ(shown.exitCode, 0) << page.file;
        std::size_t start = shown.output.find("\nFILES\n");
        ASSERT_NE(start, std::string::npos) << page.file;
        std::istringstream section(shown.output.substr(start + 7));
        std::vector<std::string> tags;
        std::vector<bool> described;
        for (std::string line; std::getline(section, line) && (line.empty() || line[0] == ' ');) {
            if (line.starts_with("       ") && line.size() > 7 && line[7] != ' ') {
                // A tag shorter than the indent has its text beside it.
                std::size_t text = line.find("  ", 7);
                tags.push_back(line.substr(7, text == std::string::npos ? std::string::npos : text - 7));
                described.push_back(text != std::string::npos);
            } else if (line.starts_with("              ") && !described.empty()) {
                described.back() = true;
            }
        }
        EXPECT_EQ(tags, page.entries) << page.file << "\n" << shown.output.substr(start);
        for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_TRUE(described[i]) << page.file << ": " << tags[i];
    }
}
