// The installer typed at on a real terminal (tmux), and the poster run on
// the configuration it saved.
#include "tests/support/installer_answers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const std::string kInstall = INSTALL_BIN;
const std::string kQuillox = QUILLOX_BIN;
const std::string kRelease = RELEASE_DIR;

// Starts the installer in the pane and passes its welcome screen with a key
// (with none, the welcome screen stays).
void StartInstaller(TmuxSession& tmux, const std::string& commandLine, const std::string& key = "Space") {
    tmux.SendKeys(commandLine, true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Welcome to Quillox's installation program,"), std::string::npos);
    if (!key.empty()) tmux.SendKeys(key);
}

// Waits for a question, clears the field and types a new value.
void Answer(TmuxSession& tmux, const std::string& question, const std::string& value) {
    ASSERT_TRUE(tmux.WaitFor(question)) << question << "\n" << tmux.Capture();
    tmux.SendKeys("C-y");
    if (!value.empty()) tmux.SendKeys(value, true);
    tmux.SendKeys("Enter");
}

}  // namespace

TEST(InstallerOnATerminal, ReconfigurationTypedAsAUserFeedsThePoster) {
    TempDir dir;
    std::filesystem::create_directories(dir / "fd/in");
    std::filesystem::create_directories(dir / "fd/tic");
    WriteFile(
        dir / "quillox.cfg",
        "c:\\max\\fd\\inbound\\\r\nc:\\max\\fd\\inbound\\\r\nOld BBS\r\n1:1/1\r\n1:1/2\r\nusrchat\r\nOld Sysop\r\n"
        "Old origin\r\nOld comment\r\nSecond comment\r\n\r\nAREA FILES Announced files\r\nAREA UTILS Tools\r\n");
    WriteFile(dir / "fd/tic/news.tic",
              "Area files\r\nOrigin 1:234/56\r\nFrom 1:234/56\r\nFile NEWS.ZIP\r\nDesc Weekly news\r\n");
    WriteFile(dir / "fd/tic/NEWS.ZIP", std::string(321, 'n'));

    TmuxSession tmux(dir.path(), "LANG=C.UTF-8 DOSDRIVE_C=" + ShellQuote(dir.str()));
    StartInstaller(tmux, ShellQuote(kInstall) + "; echo \"exit=$?\" > exit.txt");

    // A directory that does not exist is refused first.
    Answer(tmux, "Enter the full path to your inbound file directory", "c:\\nowhere");
    ASSERT_TRUE(tmux.WaitFor("This directory does'nt exist, please re-enter")) << tmux.Capture();
    Answer(tmux, "Enter the full path to your inbound file directory", dir.str() + "/fd/in");
    Answer(tmux, "Enter the full path to your TIC file directory", "c:\\fd\\tic");
    Answer(tmux, "Enter the Name of your BBS or organisation", "Tmux Test BBS");
    // So is an address without its node.
    Answer(tmux, "Enter the origin node address as in '1:234/567'", "1:234");
    ASSERT_TRUE(tmux.WaitFor("This node address is invalid, please re-enter.")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("Enter the origin node address as in '1:234/567'"));
    tmux.SendKeys("End");
    tmux.SendKeys("/56", true);
    tmux.SendKeys("Enter");
    Answer(tmux, "Enter the destination nodes address as in '1:234/567'", "1:234/1");
    Answer(tmux, "Enter the name for the echo area or NETMAIL for netmail", "announce");
    Answer(tmux, "Enter the name of the originator or BBS's sysop", "Tmux Sysop");
    Answer(tmux, "Enter the Origin line for the echomail messages only.", "Tmux origin");
    Answer(tmux, "Enter the 1st of the 2 comment lines", "");
    ASSERT_TRUE(tmux.WaitFor("Enter the 2nd of the 2 comment lines"));
    tmux.SendKeys("Enter");  // kept as loaded
    ASSERT_TRUE(tmux.WaitFor("Do you wish to reset the date of incoming file (y/n)")) << tmux.Capture();
    tmux.SendKeys("x", true);  // refused with a tone
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitFor("Do you wish to save this configuration (y/n)")) << tmux.Capture();
    tmux.SendKeys("y", true);

    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return !ReadFile(dir / "exit.txt").empty(); }))
        << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=0\n");
    // The closing box stays on the terminal after the program has ended.
    std::string screen = tmux.Capture();
    EXPECT_NE(screen.find("Quillox's installation program has sucessfully completed"), std::string::npos) << screen;
    EXPECT_NE(screen.find("╔══════"), std::string::npos);

    // The directories as typed, each with the separator it is written with.
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
    std::vector<std::string> expected = {
        dir.str() + "/fd/in/",
        "c:\\fd\\tic\\",
        "Tmux Test BBS",
        "1:234/56",
        "1:234/1",
        "ANNOUNCE",
        "Tmux Sysop",
        "Tmux origin",
        "",
        "Second comment",
        "RESETDATE",
        "AREA FILES Announced files",
        "AREA UTILS Tools",
    };
    EXPECT_EQ(saved, expected);

    // The poster reads that very file and writes its packet.
    RunResult run = RunIn(dir.path(), "env DOSDRIVE_C=" + ShellQuote(dir.str()) + " " + kQuillox);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> packets = ListDirectory(dir / "fd/in");
    ASSERT_EQ(packets.size(), 1u) << run.output;
    EXPECT_TRUE(packets[0].ends_with(".pkt"));
    std::string packet = ReadFile(dir / "fd/in" / packets[0]);
    EXPECT_NE(packet.find("New Files Received on Tmux Test BBS"), std::string::npos);
    EXPECT_NE(packet.find("AREA: ANNOUNCE\r\n"), std::string::npos);
    EXPECT_NE(packet.find("Filename    :  NEWS.ZIP  (321 Bytes)"), std::string::npos);
    EXPECT_NE(packet.find(" * Origin: Tmux origin (1:234/56)"), std::string::npos);
}

TEST(InstallerOnATerminal, F5OpensAShellAndExitComesBackToTheSameField) {
    TempDir dir;
    WriteFile(dir / "quillox.cfg", "c:\\fd\\in\\\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8 SHELL=/bin/sh");
    StartInstaller(tmux, ShellQuote(kInstall));
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    tmux.SendKeys("End");
    tmux.SendKeys("typed", true);
    ASSERT_TRUE(tmux.WaitFor("c:\\fd\\in\\typed")) << tmux.Capture();
    std::string before = tmux.Capture(true);
    std::pair<int, int> cursorBefore = tmux.Cursor();

    tmux.SendKeys("F5");
    ASSERT_TRUE(tmux.WaitFor("Install quillox shell, enter 'EXIT' to return to install program")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitFor("┘\n$")) << tmux.Capture();  // the shell prompt below the box
    tmux.SendKeys("printf '%s' \"$PROMPT\" | head -c 8 > prompt.txt", true);
    tmux.SendKeys("Enter");
    tmux.SendKeys("exit", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Capture(true) == before; })) << tmux.Capture();
    // The shell had the box in PROMPT, in the locale's UTF-8.
    EXPECT_EQ(ReadFile(dir / "prompt.txt"), "$m┌─");
    // The same entry goes on with the same text, the cursor at its start.
    EXPECT_EQ(cursorBefore, std::make_pair(26, 13));
    EXPECT_EQ(tmux.Cursor(), std::make_pair(12, 13));
    tmux.SendKeys("End");
    tmux.SendKeys("BSpace");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string& screen) {
        return screen.find("c:\\fd\\in\\type ") != std::string::npos;
    })) << tmux.Capture();
}

// A login's environment of 3.5 KB, the size of a terminal login with
// Debian's stock LS_COLORS (about 1.5 KB alone): F5 starts the shell with
// every variable of it.
TEST(InstallerOnATerminal, F5StartsTheShellWithALoginEnvironmentOf3500Bytes) {
    TempDir dir;
    WriteFile(dir / "quillox.cfg", "c:\\fd\\in\\\r\n");
    std::string lsColors = "rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:";
    for (int i = 0; lsColors.size() < 1500; ++i) lsColors += "*.x" + std::to_string(i) + "=01;31:";
    const std::string session(1700, 's');
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8 SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin LS_COLORS=" +
                                     ShellQuote(lsColors) + " XDG_SESSION_DATA=" + session);
    // A plain parameter is ignored: the installer reads no setting from it.
    StartInstaller(tmux, ShellQuote(kInstall) + " ignored-parameter");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    std::string before = tmux.Capture(true);
    tmux.SendKeys("F5");
    ASSERT_TRUE(tmux.WaitFor("┘\n$")) << tmux.Capture();
    tmux.SendKeys("env | wc -c > size.txt; printf %s \"$LS_COLORS$XDG_SESSION_DATA\" | wc -c > kept.txt; exit", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Capture(true) == before; })) << tmux.Capture();
    ASSERT_FALSE(ReadFile(dir / "size.txt").empty()) << "the shell did not start";
    EXPECT_GE(std::stoul(ReadFile(dir / "size.txt")), 3500u);
    EXPECT_EQ(std::stoul(ReadFile(dir / "kept.txt")), lsColors.size() + session.size());
}

namespace {

// The 56 cells of the field under every question (row 13, columns 12 to 67).
std::string FieldCells(const std::vector<std::vector<std::string>>& cells) {
    std::string field;
    if (cells.size() < 13) return field;
    for (std::size_t column = 11; column < 67 && column < cells[12].size(); ++column) field += cells[12][column];
    return field;
}

// Every cell of the pane outside the field is as it was.
void ExpectOnlyTheFieldChanged(const std::vector<std::vector<std::string>>& before,
                               const std::vector<std::vector<std::string>>& after, const std::string& step) {
    ASSERT_EQ(after.size(), before.size()) << step;
    for (std::size_t row = 0; row < before.size(); ++row) {
        ASSERT_EQ(after[row].size(), before[row].size()) << step << " row " << row + 1;
        for (std::size_t column = 0; column < before[row].size(); ++column) {
            if (row == 12 && column >= 11 && column <= 66) continue;
            EXPECT_EQ(after[row][column], before[row][column])
                << step << " at column " << column + 1 << ", row " << row + 1;
        }
    }
}

// Starts the installer through a shell that first notes its process number.
void StartInstallerNotingItsPid(TmuxSession& tmux, const std::filesystem::path& pidFile) {
    StartInstaller(tmux, "sh -c 'echo $$ > " + pidFile.string() + "; exec \"$0\"' " + ShellQuote(kInstall), "");
}

}  // namespace

// Into a new directory spelt in mixed case: it is made as typed, and the
// saved quillox.cfg is read back by the installed poster and installer.
TEST(InstallerOnATerminal, FirstTimeInstallationFromTheReleaseFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Ftn/In");
    std::filesystem::create_directories(dir / "Opt");
    std::filesystem::copy(kRelease, dir / "release");
    TmuxSession tmux(dir / "release", "LANG=C.UTF-8");
    StartInstaller(tmux, "./Install.exe; echo \"exit=$?\" > ../exit.txt");
    ASSERT_TRUE(tmux.WaitFor("Please Select 1, 2 or 3")) << tmux.Capture();
    tmux.SendKeys("1", true);
    const std::string target = dir.str() + "/Opt/Quillox";
    Answer(tmux, "Enter the directory where Quillox should be installed", target);
    ASSERT_TRUE(tmux.WaitFor("The Directory below does not exist, create it (y/n)")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("│ " + target + " "), std::string::npos) << tmux.Capture();  // as typed
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitFor("File transfer complete, now moving on to configuration")) << tmux.Capture();
    Answer(tmux, "Enter the full path to your inbound file directory", dir.str() + "/Ftn/In");
    Answer(tmux, "Enter the full path to your TIC file directory", dir.str() + "/Ftn/In/");
    ASSERT_TRUE(tmux.WaitFor("Enter the Name of your BBS or organisation")) << tmux.Capture();
    tmux.SendKeys("Enter");
    KeepTheRemainingAnswersAndSave(tmux);
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return !ReadFile(dir / "exit.txt").empty(); }))
        << tmux.Capture();
    EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=0\n");
    // Below the closing box: the command line of the poster just installed.
    std::vector<std::string> written = tmux.WrittenLines();
    EXPECT_NE(std::find(written.begin(), written.end(), "  " + target + "/quillox.exe " + target + "/quillox.cfg"),
              written.end())
        << tmux.Capture();

    // The three files moved: none left behind, all in the new directory,
    // which has exactly the letters typed.
    EXPECT_TRUE(ListDirectory(dir / "release").empty());
    EXPECT_EQ(ListDirectory(dir / "Opt"), std::vector<std::string>{"Quillox"});
    std::filesystem::path installed = dir / "Opt/Quillox";
    ASSERT_EQ(ListDirectory(installed),
              (std::vector<std::string>{"Install.exe", "quillox.cfg", "quillox.doc", "quillox.exe"}));
    EXPECT_EQ(ReadFile(installed / "quillox.exe"), ReadFile(kRelease + "/quillox.exe"));
    std::vector<std::string> saved = SplitCrLf(ReadFile(installed / "quillox.cfg"));
    ASSERT_EQ(saved.size(), 11u);
    EXPECT_EQ(saved[0], dir.str() + "/Ftn/In/");
    EXPECT_EQ(saved[1], dir.str() + "/Ftn/In/");

    // The installed poster reads it and announces a ticket of that directory.
    WriteFile(dir / "Ftn/In/a.tic", "Area FILES\r\nOrigin 1:234/567\r\nFrom 1:234/567\r\nFile A.ZIP\r\nDesc A\r\n");
    RunResult run = RunIn(installed, "./quillox.exe");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Received in area FILES"), std::string::npos) << run.output;
    // The installed installer reads it back into the first field, letters and all.
    tmux.SendKeys("cd " + ShellQuote(installed.string()) + " && ./Install.exe", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Press Any Key to Continue")) << tmux.Capture();
    tmux.SendKeys("Space");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) {
        return FieldCells(tmux.Cells()).starts_with(dir.str() + "/Ftn/In/ ");
    })) << tmux.Capture();
}

TEST(InstallerOnATerminal, PastedKeysAreAllTakenAndAResizeGivesTheSameScreenBack) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "quillox.cfg",
              "IN\\\r\nIN\\\r\nOld\r\n1:2/3\r\n1:2/4\r\nFILES\r\nSysop\r\nOrigin\r\nc1\r\nc2\r\n\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    StartInstaller(tmux, ShellQuote(kInstall), "Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your TIC file directory")) << tmux.Capture();
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Enter the Name of your BBS or organisation")) << tmux.Capture();

    // A burst of 60 characters at full speed: the field takes its 55.
    const std::string burst = "The Quick Brown Fox Jumps Over The Lazy Dog 0123456789 abcd";
    tmux.SendKeys("C-y");
    tmux.SendKeys(burst, true);
    ASSERT_TRUE(tmux.WaitFor(burst.substr(0, 55))) << tmux.Capture();

    // Smaller than 80 x 25 while the panel is shown, and back.
    std::string before = tmux.Capture(true);
    tmux.Resize(70, 20);
    EXPECT_TRUE(tmux.WaitFor("needs a terminal of at least 80 x 24")) << tmux.Capture();
    tmux.Resize(80, 25);
    EXPECT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Capture(true) == before; })) << tmux.Capture();

    tmux.SendKeys("Enter");
    KeepTheRemainingAnswersAndSave(tmux);
    ASSERT_TRUE(tmux.WaitFor("sucessfully completed")) << tmux.Capture();
    std::vector<std::string> saved = SplitCrLf(ReadFile(dir / "quillox.cfg"));
    ASSERT_GE(saved.size(), 3u);
    EXPECT_EQ(saved[2], burst.substr(0, 55));
}

TEST(InstallerOnATerminal, AnAnswerWithWildcardsIsNoDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir / "fd/in");
    WriteFile(dir / "quillox.cfg", "\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    StartInstaller(tmux, ShellQuote(kInstall));
    // Each of them matches fd or fd/in, and none is taken for it.
    for (const char* wildcards : {"/f?", "/fd/*", "/f*/in", "/FD/I?/"}) {
        Answer(tmux, "Enter the full path to your inbound file directory", dir.str() + wildcards);
        ASSERT_TRUE(tmux.WaitFor("This directory does'nt exist, please re-enter")) << wildcards << "\n"
                                                                                   << tmux.Capture();
    }
    Answer(tmux, "Enter the full path to your inbound file directory", dir.str() + "/fd/in");
    EXPECT_TRUE(tmux.WaitFor("Enter the full path to your TIC file directory")) << tmux.Capture();
}

TEST(InstallerOnATerminal, PastedGlyphsOfControlCodesChangeNothingInAField) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "quillox.cfg", "IN\\\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    StartInstaller(tmux, ShellQuote(kInstall));
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    tmux.SendKeys("End");
    // The glyphs of BackSpace, Ctrl+Y, Esc, 7Fh and Enter, then a letter.
    tmux.SendKeys("◘↓←⌂♪", true);
    tmux.SendKeys("x", true);
    const std::string expected = "IN\\x" + std::string(52, ' ');
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return FieldCells(tmux.Cells()) == expected; }))
        << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Enter the full path to your inbound file directory"), std::string::npos);
    EXPECT_EQ(tmux.Cursor(), std::make_pair(16, 13));
}

TEST(InstallerOnATerminal, AShellKilledWithTheTerminalInItsHandsGivesTheInstallerItsTerminalBack) {
    TempDir dir;
    WriteFile(dir / "quillox.cfg", "c:\\fd\\in\\\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8 SHELL=/bin/sh");
    StartInstaller(tmux, ShellQuote(kInstall));
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    std::string before = tmux.Capture(true);

    tmux.SendKeys("F5");
    ASSERT_TRUE(tmux.WaitFor("┘\n$")) << tmux.Capture();
    tmux.RecordOutput(dir / "after-shell.bin");
    // The shell has made itself the terminal's foreground and dies holding it.
    tmux.SendKeys("kill -9 $$", true);
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Capture(true) == before; })) << tmux.Capture();
    // The underline cursor is sent again after the shell.
    EXPECT_TRUE(tmux.WaitUntil(
        [&](const std::string&) { return ReadFile(dir / "after-shell.bin").find("\x1b[4 q") != std::string::npos; }));
    tmux.StopRecording();

    tmux.SendKeys("End");
    tmux.SendKeys("x", true);
    EXPECT_TRUE(tmux.WaitFor("c:\\fd\\in\\x")) << tmux.Capture();
}

TEST(InstallerOnATerminal, AQuilloxCfgThatIsNoFileIsRefusedBeforeTheTerminalIsTouched) {
    struct Kind {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    } kinds[] = {
        {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"a device", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/null", p); }},
        {"a socket",
         [](const std::filesystem::path& p) {
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             struct sockaddr_un address {};
             address.sun_family = AF_UNIX;
             ASSERT_LT(p.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, p.c_str());
             ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
             close(fd);
         }},
    };
    for (const Kind& kind : kinds) {
        TempDir dir;
        kind.make(dir / "quillox.cfg");
        struct stat made {};
        ASSERT_EQ(lstat((dir / "quillox.cfg").c_str(), &made), 0) << kind.name;
        TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
        tmux.SendKeys("stty -g > before.txt; echo shown-before", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(tmux.WaitFor("shown-before\n$")) << kind.name << "\n" << tmux.Capture();
        tmux.SendKeys(ShellQuote(kInstall) + " 2> err.txt; echo \"exit=$?\" > exit.txt; stty -g > after.txt", true);
        tmux.SendKeys("Enter");
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) {
            return std::filesystem::exists(dir / "after.txt") && !ReadFile(dir / "after.txt").empty();
        })) << kind.name
            << "\n"
            << tmux.Capture();

        EXPECT_EQ(ReadFile(dir / "exit.txt"), "exit=1\n") << kind.name;
        std::string said = ReadFile(dir / "err.txt");
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_TRUE(said.starts_with("quillox-install: ")) << said;
        EXPECT_NE(said.find("quillox.cfg"), std::string::npos) << said;
        EXPECT_NE(said.find(kind.name), std::string::npos) << said;
        // Neither its modes nor its screen changed.
        EXPECT_EQ(ReadFile(dir / "after.txt"), ReadFile(dir / "before.txt")) << kind.name;
        std::string screen = tmux.Capture();
        EXPECT_NE(screen.find("$ stty -g > before.txt; echo shown-before\nshown-before\n$ "), std::string::npos)
            << screen;
        EXPECT_EQ(screen.find("Welcome"), std::string::npos) << screen;
        // The entry is there as it was made.
        struct stat left {};
        ASSERT_EQ(lstat((dir / "quillox.cfg").c_str(), &left), 0) << kind.name;
        EXPECT_EQ(left.st_ino, made.st_ino) << kind.name;
        EXPECT_EQ(left.st_mode, made.st_mode) << kind.name;
    }
}

TEST(InstallerOnATerminal, ALongLoadedValueIsEditedInsideTheField) {
    TempDir dir;
    std::string value;
    for (int i = 0; i < 80; ++i) value += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[i % 36];
    WriteFile(dir / "quillox.cfg", value + "\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    StartInstaller(tmux, ShellQuote(kInstall));
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return FieldCells(tmux.Cells()) == value.substr(0, 56); }))
        << tmux.Capture();
    const auto before = tmux.Cells();
    const std::vector<std::string> colouredBefore = tmux.CaptureRows(true);

    // Del at the start: the field shows the next 56 characters and no more;
    // End then puts the cursor in the field's last column, behind the end of
    // the line that the field now shows.
    tmux.SendKeys("DC");
    tmux.SendKeys("End");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) {
        return tmux.Cursor() == std::make_pair(67, 13) && FieldCells(tmux.Cells()) == value.substr(25) + " ";
    })) << tmux.Capture();
    ExpectOnlyTheFieldChanged(before, tmux.Cells(), "after Del");

    // Ctrl+Y empties the field, its last cell too.
    tmux.SendKeys("C-y");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Cursor() == std::make_pair(12, 13); }))
        << tmux.Capture();
    EXPECT_EQ(FieldCells(tmux.Cells()), std::string(56, ' '));
    ExpectOnlyTheFieldChanged(before, tmux.Cells(), "after Ctrl+Y");
    // The frame, the shadow and the rows below it keep their colours as well.
    std::vector<std::string> colouredAfter = tmux.CaptureRows(true);
    ASSERT_EQ(colouredAfter.size(), colouredBefore.size());
    for (std::size_t row = 0; row < colouredBefore.size(); ++row) {
        if (row == 12) continue;
        EXPECT_EQ(colouredAfter[row], colouredBefore[row]) << "row " << row + 1;
    }
}

TEST(InstallerOnATerminal, KeysTypedWhileTheTerminalIsTooSmallAreDropped) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "quillox.cfg", "IN\\\r\nIN\\\r\n");
    TmuxSession tmux(dir.path(), "LANG=C.UTF-8");
    StartInstallerNotingItsPid(tmux, dir / "install.pid");
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return !ReadFile(dir / "install.pid").empty(); }));
    const int pid = std::stoi(ReadFile(dir / "install.pid"));

    // Types while the size message hides the screen, until the installer has
    // read every byte, and makes the terminal large again.
    auto typeWhileTooSmall = [&](const std::vector<std::pair<std::string, bool>>& keys, std::size_t bytes) {
        std::string before = tmux.Capture(true);
        tmux.Resize(70, 20);
        ASSERT_TRUE(tmux.WaitFor("needs a terminal of at least 80 x 24")) << tmux.Capture();
        std::uint64_t read = BytesReadBy(pid);
        for (const auto& [key, literal] : keys) tmux.SendKeys(key, literal);
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return BytesReadBy(pid) >= read + bytes; }));
        tmux.Resize(80, 25);
        ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return tmux.Capture(true) == before; })) << tmux.Capture();
    };

    // On the welcome screen: a key that would dismiss it, Enter that would
    // take the first answer, and letters for the second question.
    typeWhileTooSmall({{"x", true}, {"Enter", false}, {"abc", true}}, 5);
    // The message showed the cursor; the welcome screen hides it again.
    EXPECT_EQ(tmux.Tmux("display -p -t main '#{cursor_flag}'"), "0\n");
    tmux.SendKeys("Space");
    ASSERT_TRUE(tmux.WaitFor("Enter the full path to your inbound file directory")) << tmux.Capture();
    tmux.SendKeys("End");
    tmux.SendKeys("z", true);
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return FieldCells(tmux.Cells()).starts_with("IN\\z "); }))
        << tmux.Capture();

    // In a field: Ctrl+Y, a letter and Enter.
    typeWhileTooSmall({{"C-y", false}, {"q", true}, {"Enter", false}}, 3);
    tmux.SendKeys("y", true);
    ASSERT_TRUE(tmux.WaitUntil([&](const std::string&) { return FieldCells(tmux.Cells()).starts_with("IN\\zy "); }))
        << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("Enter the full path to your inbound file directory"), std::string::npos);
}
