// The installed form: cmake --install puts both programs, their manual
// pages, the user's manual and the example configurations under the prefix
// (below DESTDIR when that is set), and the installed programs run.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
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
              "share/doc/quillox/examples/binkd/binkd.cfg", "share/doc/quillox/examples/crashmail/crashmail.prefs"})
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
