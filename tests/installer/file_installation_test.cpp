// Moving the program files, on real files.
#include "installer/file_installation.h"
#include "installer/prompt_panel.h"
#include "installer/questionnaire.h"
#include "platform/program/dos_error.h"
#include "screen/screen.h"
#include "tests/support/panel_watch.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_support.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace installer;
using testing_support::ScriptedConsole;
using namespace testing_support;

namespace {

// Moves files between real temporary directories and checks three things: what is on disk
// afterwards, what the panel said at each pause, and how a failure ends. Each test works inside
// its own directory, because the sources are named without a path. The contents come from a
// pattern that repeats every 251 bytes, which does not divide 2048, so a block written twice or
// out of order shows: byte 0 is 0, while byte 2048 is 29.
std::string Bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(i * 7 % 251);
    return s;
}

}  // namespace

TEST(TransferFile, CopiesInBlocksAndDeletesTheSource) {
    // 5000 bytes make two blocks of 2048 and a short one of 904; 3000 bytes must fully replace the
    // 3 bytes of the old copy.
    struct Case {
        const char* name;
        std::size_t size;
        bool destinationThere;
    } cases[] = {{"empty", 0, false},
                 {"one block", 2048, false},
                 {"several blocks", 5000, false},
                 {"over an old copy", 3000, true}};
    for (const Case& c : cases) {
        TempDir dir;
        InDirectory here(dir.path());
        std::filesystem::create_directories(dir / "dest");
        WriteFile(dir / "quillox.exe", Bytes(c.size));
        chmod((dir / "quillox.exe").c_str(), 0755);
        if (c.destinationThere) WriteFile(dir / "dest/quillox.exe", "old");
        ScriptedConsole console;
        std::vector<std::string> messages;
        RecordMessagesAtPauses(console, messages);
        // The directory was made as "dest", so the destination is also found when its case
        // differs.
        TransferFile("quillox.exe", dir.str() + "/DEST/quillox.exe");
        EXPECT_EQ(ReadFile(dir / "dest/quillox.exe"), Bytes(c.size)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / "quillox.exe")) << c.name;
        // Zeroed first, so a destination that was never made has mode 0 and fails the check below.
        struct stat st {};
        stat((dir / "dest/quillox.exe").c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << c.name << ": a program stays a program";
        EXPECT_TRUE(messages.empty()) << c.name;
        EXPECT_EQ(PanelText.str(), "Copying quillox.exe to.....");
    }
}

TEST(TransferFile, MissingSourceSameFileAndFullDisk) {
    TempDir dir;
    InDirectory here(dir.path());
    ScriptedConsole console;
    std::vector<std::string> messages;
    RecordMessagesAtPauses(console, messages);
    TransferFile("Quillox.doc", dir.str() + "/quillox.doc");
    EXPECT_EQ(messages, std::vector<std::string>{"Quillox.doc is missing, not copied / 1500"});
    EXPECT_TRUE(ListDirectory(dir.path()).empty());

    // Installing into the directory the files are in.
    messages.clear();
    WriteFile(dir / "Install.exe", "the installer");
    // The same file under another spelling: copying it onto itself and then deleting the source
    // would lose it.
    TransferFile("Install.exe", ".\\Install.exe");
    EXPECT_EQ(ReadFile(dir / "Install.exe"), "the installer");
    EXPECT_EQ(messages, std::vector<std::string>{"Install.exe is already in place / 1500"});

    // A full disk: the copy stops short, the source stays, the part goes.
    messages.clear();
    std::filesystem::create_directories(dir / "full");
    WriteFile(dir / "quillox.exe", Bytes(10000));
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered, so the process may raise it again. At 4096 bytes a file of
    // 10000 cannot be completed, which stands in for the full disk.
    struct rlimit small = old;
    small.rlim_cur = 4096;
    // A write past the limit raises SIGXFSZ, which would end the test program; ignored, the write
    // fails with an error that the copy can handle.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    TransferFile("quillox.exe", dir.str() + "/full/quillox.exe");
    // The limit holds for the whole process, so it is lifted before anything else is written.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFile(dir / "quillox.exe"), Bytes(10000));
    EXPECT_FALSE(std::filesystem::exists(dir / "full/quillox.exe"));
    EXPECT_EQ(messages, std::vector<std::string>{"quillox.exe not moved, the disk is full / 1500"});
}

TEST(TransferFile, ADestinationThatCannotBeMadeEndsTheInstaller) {
    TempDir dir;
    InDirectory here(dir.path());
    WriteFile(dir / "quillox.exe", "program");
    ScriptedConsole console;
    try {
        TransferFile("quillox.exe", dir.str() + "/missing/quillox.exe");
        FAIL() << "the installer goes on";
    } catch (const platform::ProgramExit& end) {
        EXPECT_EQ(end.code, 0);
    }
    EXPECT_EQ(ScriptedConsole::RowText(13, 12, 60), "**** File creation Error, unable to continue ****");
    // DOS error 3 is "path not found": the parent directory "missing" does not exist.
    EXPECT_EQ(ScriptedConsole::RowText(14, 1, 20), "**** Error code is 3");
    EXPECT_EQ(console.sounds, std::vector<std::string>{"wait 1500"});
    EXPECT_EQ(ReadFile(dir / "quillox.exe"), "program");
}

TEST(TransferFile, ADirectoryNamedLikeASourceStopsWithTheRuntimeError) {
    TempDir dir;
    InDirectory here(dir.path());
    std::filesystem::create_directories(dir / "quillox.exe");
    ScriptedConsole console;
    try {
        TransferFile("quillox.exe", dir.str() + "/x.exe");
        FAIL() << "no error";
    } catch (const platform::DosError& error) {
        // Error 5 is "access denied". It reaches the caller as a DosError, not as the ProgramExit
        // of a destination that cannot be made.
        EXPECT_EQ(error.code, 5);
    }
}

TEST(InstallFiles, AllSourcesMissing) {
    TempDir dir;
    InDirectory here(dir.path());
    std::filesystem::create_directories(dir / "target");
    ScriptedConsole console;
    std::vector<std::string> messages;
    RecordMessagesAtPauses(console, messages);
    // Ctrl-Y (19h) clears the directory offered, then the new one is typed and entered. The keys
    // are queued before the call that reads them.
    console.Type("\x19" + dir.str() + "/target\r");
    SetConfigDefaults();
    InstallFiles();
    // The answer was typed without its last slash; the stored directory has one.
    EXPECT_EQ(InstallerConfig.InstallDir.str(), dir.str() + "/target/");
    // A missing source does not stop the run: each is reported in turn, and the closing message
    // still comes, with a longer pause.
    EXPECT_EQ(messages, (std::vector<std::string>{"quillox.exe is missing, not copied / 1500",
                                                  "Install.exe is missing, not copied / 1500",
                                                  "Quillox.doc is missing, not copied / 1500",
                                                  "File transfer complete, now moving on to configuration / 2000"}));
}
