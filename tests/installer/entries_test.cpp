// The entry routines with their checks, messages, pauses and tones, on real
// directories.
#include "installer/entries.h"
#include "installer/prompt_panel.h"
#include "platform/console/console.h"
#include "platform/dos/dos_names.h"
#include "screen/screen.h"
#include "tests/support/key_script.h"
#include "tests/support/panel_watch.h"
#include "tests/support/scripted_console.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace installer;
using testing_support::KeyScript;
using testing_support::RecordMessagesAtPauses;
using testing_support::ScriptedConsole;
using testing_support::TempDir;

namespace {

// The question shown, its value in line 1, the keys ready.
void PrepareEntry(ScriptedConsole& console, const std::string& value, const std::string& keys) {
    screen::ClearEditBuffer();
    PanelText = "The question";
    ShowMessagePanel();
    screen::EditBuffer[0] = value;
    for (const platform::KeyEvent& key : KeyScript(keys)) console.Press(key);
}

}  // namespace

TEST(IsValidNodeAddress, ExamplesAndLimits) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        // What the poster reads, points, domains and a missing zone too.
        {"1:234/567", true},
        {"1:65534/65534", true},
        {"1:65535/65535", true},
        {"1: 234/ 567", true},
        {"$1:$FF/$10", true},
        {"1:234/567.1", true},
        {"2:5020/1234.567@fidonet", true},
        {"1:234/567@fidonet", true},
        {"1:2/3 ", true},
        {"-1:-2/-3", false},
        {"1:234", false},
        {"234/567", true},
        {"234/567.1@fidonet", true},
        {":234/567", false},
        {"1:/567", false},
        {"1:234/", false},
        {"1/2:3", false},
        {"1:2/3/4", false},
        {"1:65536/1", false},
        {"", false},
        {"1:2/99999999999", false},
        {"1:2/3.", false},
        {"1:2/3@", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidNodeAddress(c.text), c.valid) << c.text;
}

TEST(DirectoryExists, OnlyAPlainDirectoryCounts) {
    TempDir root;
    std::filesystem::create_directories(root / "fd/in");
    std::filesystem::create_directories(root / "ro");
    std::filesystem::create_directories(root / "hidden");
    testing_support::WriteFile(root / "afile", "x");
    bool attribs =
        testing_support::SetDosAttrib(root / "ro", 0x11) && testing_support::SetDosAttrib(root / "hidden", 0x12);
    testing_support::ScopedVariable drive("DOSDRIVE_C", root.str().c_str());
    struct Case {
        std::string text;
        bool exists;
    } cases[] = {
        {"C:\\FD\\IN\\", true},
        {"c:\\fd\\in\\", true},
        {root.str() + "/FD/IN\\", true},
        {root.str() + "/fd/in/", true},  // typed with its slash
        {"C:\\FD\\NOPE\\", false},
        {"C:\\AFILE\\", false},
        {"\\", false},
        {"C:\\", false},  // a root has no entry to find
        // A wildcard names no directory, whatever it matches.
        {"C:\\F?\\IN\\", false},
        {"C:\\FD\\I?\\", false},
        {"C:\\FD\\*\\", false},
        {"C:\\*\\", false},
        {root.str() + "/f*/in/\\", false},
        {root.str() + "/fd/?n\\", false},
    };
    for (const Case& c : cases) EXPECT_EQ(DirectoryExists(c.text), c.exists) << c.text;
    if (attribs) {
        EXPECT_FALSE(DirectoryExists("C:\\RO\\"));
        EXPECT_FALSE(DirectoryExists("C:\\HIDDEN\\"));
    }
    // Any entry counts as a file, a directory too.
    EXPECT_TRUE(FileExists("C:\\FD"));
    EXPECT_TRUE(FileExists("C:\\AFILE"));
    EXPECT_FALSE(FileExists("C:\\NOPE"));
}

TEST(EnterExistingDirectory, RefusesAMissingDirectoryThenTakesOne) {
    TempDir root;
    std::filesystem::create_directories(root / "fd/in");
    ScriptedConsole console;
    std::vector<std::string> messages;
    std::vector<std::string> fields;
    console.onWait = [&](unsigned ms) {
        std::string row = ScriptedConsole::RowText(11, 11, 68);
        row.erase(0, row.find_first_not_of(' '));
        row.erase(row.find_last_not_of(' ') + 1);
        messages.push_back(row + " / " + std::to_string(ms));
        fields.push_back(ScriptedConsole::RowText(13, 12, 29));
    };
    PrepareEntry(console, "c:\\max\\fd\\inbound\\", "{Enter}{CtrlY}" + root.str() + "/fd/in{Enter}");
    Entry got = EnterExistingDirectory();
    EXPECT_EQ(got.str(), root.str() + "/fd/in/");
    EXPECT_EQ(messages, std::vector<std::string>{"This directory does'nt exist, please re-enter / 1500"});
    // The field under the message shows the answer as it was typed.
    EXPECT_EQ(fields, std::vector<std::string>{"c:\\max\\fd\\inbound\\"});
    EXPECT_EQ(PanelText.str(), "The question");
    EXPECT_TRUE(platform::CursorVisible());
    EXPECT_FALSE(screen::DisplayOnly);
}

// On Linux the letters of a name are part of it: the answer comes back as
// typed, names the directory spelt so, and gets the separator it is
// written with.
TEST(EnterExistingDirectory, TheAnswerKeepsItsLettersAndItsKindOfSeparator) {
    TempDir root;
    std::filesystem::create_directories(root / "fd/in");
    std::filesystem::create_directories(root / "tic");
    std::filesystem::create_directories(root / "TIC");
    testing_support::ScopedVariable drive("DOSDRIVE_C", root.str().c_str());
    struct Case {
        std::string typed;
        std::string result;
        std::filesystem::path directory;
    } cases[] = {
        {root.str() + "/fd/in", root.str() + "/fd/in/", root / "fd/in"},
        {root.str() + "/fd/in/", root.str() + "/fd/in/", root / "fd/in"},
        {root.str() + "/Fd/IN", root.str() + "/Fd/IN/", root / "fd/in"},  // found whatever its case
        {root.str() + "/tic", root.str() + "/tic/", root / "tic"},
        {root.str() + "/TIC", root.str() + "/TIC/", root / "TIC"},
        {"C:\\fd\\in", "C:\\fd\\in\\", root / "fd/in"},
        {"c:\\FD\\In\\", "c:\\FD\\In\\", root / "fd/in"},
        {"C:\\fd/in", "C:\\fd/in/", root / "fd/in"},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        PrepareEntry(console, c.typed, "{Enter}");
        Entry got = EnterExistingDirectory();
        EXPECT_EQ(got.str(), c.result) << c.typed;
        EXPECT_EQ(ScriptedConsole::RowText(13, 12, 11 + static_cast<int>(c.typed.size())), c.typed) << c.typed;
        EXPECT_EQ(platform::ResolvePath(got.str()), c.directory.string() + "/") << c.typed;
    }
}

// Under a parent that may be entered but not listed (mode 0311: neither its
// owner nor anyone else may read it), a name spelt exactly is found by
// itself, without a listing. Run as a user the mode holds for: the owner,
// or nobody when the test runs as root (root lists any directory).
TEST(EnterExistingDirectory, ADirectorySpeltExactlyIsFoundUnderAParentThatCannotBeListed) {
    TempDir root;
    std::filesystem::create_directories(root / "srv/Ftn/In");
    for (const char* d : {"", "/srv", "/srv/Ftn/In"}) chmod((root.str() + d).c_str(), 0755);
    const std::string unlisted = (root / "srv/Ftn").string();
    chmod(unlisted.c_str(), 0311);
    // Its owner may list it again, so that the temporary tree can be removed.
    struct Listable {
        const std::string& path;
        ~Listable() { chmod(path.c_str(), 0755); }
    } listableAtTheEnd{unlisted};
    struct Case {
        std::string typed;
        bool found;
    } cases[] = {{root.str() + "/srv/Ftn/In", true}, {root.str() + "/srv/Ftn/in", false}};
    for (const Case& c : cases) {
        pid_t child = fork();
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            _exit(DirectoryExists(c.typed + "/") ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.typed;
        EXPECT_EQ(WEXITSTATUS(status), c.found ? 0 : 1) << c.typed;
    }
}

TEST(EnterDirectoryWithCreate, MakesTheDirectoryOnRequest) {
    TempDir root;
    testing_support::WriteFile(root / "taken", "a file");
    struct Case {
        const char* name;
        std::string typed;
        std::string keys;
        std::string result;
        std::vector<std::string> sounds;
    } cases[] = {
        {"yes makes it", root.str() + "/new", "{Enter}y", root.str() + "/new/", {}},
        {"mixed case is made as typed", root.str() + "/Quillox", "{Enter}y", root.str() + "/Quillox/", {}},
        {"no edits again", root.str() + "/new2", "{Enter}n{End}{BS}3{Enter}y", root.str() + "/new3/", {}},
        {"a file of that name",
         root.str() + "/taken",
         "{Enter}y{CtrlY}" + root.str() + "/made{Enter}y",
         root.str() + "/made/",
         {"tone 110", "wait 250", "tone 440", "wait 250", "tone 220", "wait 250", "silence", "wait 1500"}},
        {"a missing parent",
         root.str() + "/no/such",
         "{Enter}y{CtrlY}" + root.str() + "{Enter}",
         root.str() + "/",
         {"tone 110", "wait 250", "tone 440", "wait 250", "tone 220", "wait 250", "silence", "wait 1500"}},
        {"wildcards in the name",
         root.str() + "/new*",
         "{Enter}y{CtrlY}" + root.str() + "{Enter}",
         root.str() + "/",
         {"tone 110", "wait 250", "tone 440", "wait 250", "tone 220", "wait 250", "silence", "wait 1500"}},
    };
    for (const Case& c : cases) {
        ScriptedConsole console;
        std::vector<std::string> panels, fields;
        console.beforeKey = [&] {
            panels.push_back(ScriptedConsole::RowText(11, 11, 68));
            fields.push_back(ScriptedConsole::RowText(13, 12, 67));
        };
        PrepareEntry(console, c.typed, c.keys);
        Entry got = EnterDirectoryWithCreate();
        EXPECT_EQ(got.str(), c.result) << c.name;
        EXPECT_EQ(console.sounds, c.sounds) << c.name;
        EXPECT_EQ(console.KeysLeft(), 0u) << c.name;
        // The answer is awaited under the question about making it, the
        // field showing the name as typed.
        bool asked = false;
        for (std::size_t i = 0; i < panels.size(); ++i)
            asked |= panels[i].find("The Directory below does not exist, create it (y/n)") != std::string::npos &&
                     fields[i].starts_with(c.typed + " ");
        EXPECT_TRUE(asked) << c.name;
        EXPECT_TRUE(DirectoryExists(got)) << c.name;
    }
    // Nothing was made under a wildcard's name.
    EXPECT_EQ(testing_support::ListDirectory(root.path()),
              (std::vector<std::string>{"Quillox", "made", "new", "new3", "taken"}));
    struct Refusal {
        std::string typed;
        std::string message;
    } refusals[] = {
        {root.str() + "/taken", "Cannot create Directory, this name is in use / 1500"},
        {root.str() + "/n?w", "Cannot create Directory, * and ? are not allowed / 1500"},
    };
    for (const Refusal& r : refusals) {
        ScriptedConsole console;
        std::vector<std::string> messages;
        RecordMessagesAtPauses(console, messages);
        PrepareEntry(console, r.typed, "{Enter}y{CtrlY}" + root.str() + "{Enter}");
        EnterDirectoryWithCreate();
        EXPECT_EQ(messages, std::vector<std::string>{r.message}) << r.typed;
    }
}

TEST(EnterNodeAddress, InvalidAddressesAreReported) {
    ScriptedConsole console;
    std::vector<std::string> messages;
    RecordMessagesAtPauses(console, messages);
    // Letters go in, for a domain.
    PrepareEntry(console, "1:234", "{End}/5.1@fidonet{Enter}");
    EXPECT_EQ(EnterNodeAddress().str(), "1:234/5.1@fidonet");
    EXPECT_TRUE(messages.empty());

    PrepareEntry(console, "1:234", "{Enter}{End}/567{Enter}");
    EXPECT_EQ(EnterNodeAddress().str(), "1:234/567");
    EXPECT_EQ(messages, std::vector<std::string>{"This node address is invalid, please re-enter. / 1500"});

    // Blanks loaded from the file pass when the value is submitted as it is.
    PrepareEntry(console, "1: 234/ 567", "{Enter}");
    EXPECT_EQ(EnterNodeAddress().str(), "1: 234/ 567");
}

TEST(EnterText, ReturnsWhatWasTypedEvenEmpty) {
    ScriptedConsole console;
    PrepareEntry(console, "Old Name", "{CtrlY}{Enter}");
    EXPECT_EQ(EnterText({.allowSpace = true}).str(), "");
    PrepareEntry(console, "usrchat", "{End}_x{Enter}");
    EXPECT_EQ(EnterText({.upperCase = true}).str(), "USRCHAT_X");
    PrepareEntry(console, "My BBS", "{End} two{Enter}");
    EXPECT_EQ(EnterText({.allowSpace = true}).str(), "My BBS two");
}
