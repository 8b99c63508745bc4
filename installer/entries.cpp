#include "installer/entries.h"

#include "installer/prompt_panel.h"
#include "installer/shell_to_dos.h"
#include "platform/console/console.h"
#include "platform/dos/directory_search.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/entries.h"
#include "platform/dos/host_files.h"
#include "platform/text/node_address.h"
#include "screen/screen.h"

#include <string>

namespace installer {

namespace {

bool EndedByF5() { return screen::EditState == screen::StateF5; }

// "~/" at the start of an answer is the user's home, as a shell reads it;
// the poster knows no "~", so the field and quillox.cfg keep the whole name.
Entry ExpandHome(Entry text) {
    std::string home = platform::GetEnvironmentValue("HOME");
    bool tilde = text.view() == "~" || text.view().starts_with("~/");
    if (!tilde || home.empty()) return text;
    return Entry(platform::WithoutTrailingSlashes(home) + std::string(text.view().substr(1)));
}

// An answer without its closing separator gets one in its own style: "/"
// when it is written with "/", else "\" as on DOS.
Entry TypedDirectory() {
    Entry text = ExpandHome(screen::EditBuffer[0]);
    screen::EditBuffer[0] = text;
    if (!text.empty() && platform::IsSeparator(text.back())) return text;
    text.append(text.view().find('/') != std::string_view::npos ? '/' : '\\');
    return text;
}

// Edits until the field holds a directory that exists, or that the user
// asks to make and that could not be made yet. On Linux the letters of a
// name are part of it, so the field keeps them as typed.
Entry EditDirectory() {
    for (;;) {
        EditEntry({});
        if (EndedByF5()) {
            ShellToDos();
            continue;
        }
        return TypedDirectory();
    }
}

void CannotCreate(std::string_view message) {
    PanelText = message;
    ShowMessagePanelAsTyped();
    screen::PlayTones(FailureTones);
    platform::Delay(MessagePauseMs);
}

std::string CreateFailureMessage(int error) {
    if (error == platform::AccessDenied) return "Cannot create Directory, this name is in use";
    if (error == platform::PathNotFound || error == platform::FileNotFound)
        return "Cannot create Directory, the path above it is missing";
    return "Cannot create Directory, DOS error " + std::to_string(error);
}

}  // namespace

void ShowMessagePanelAsTyped() {
    screen::EditLine typed = screen::EditBuffer[0];
    ShowMessagePanel();
    screen::EditBuffer[0] = typed;
    screen::DisplayOnly = true;
    EditEntry({});
    HideCursor();
}

bool FileExists(std::string_view name) {
    platform::DirectorySearch search;
    platform::SearchRec found;
    return search.FindFirst(name, platform::AttrAnyFile, found) == platform::DosOk;
}

bool DirectoryExists(std::string_view directory) {
    std::string_view name = directory.substr(0, directory.empty() ? 0 : directory.size() - 1);
    // The search would find some directory that "*" or "?" matches, and the
    // poster would then look for its tickets under the wildcard itself.
    if (platform::HasWildcard(name)) return false;
    platform::DirectorySearch search;
    platform::SearchRec found;
    return search.FindFirst(name, platform::AttrDirectory, found) == platform::DosOk &&
           found.attr == platform::AttrDirectory;
}

bool IsValidNodeAddress(std::string_view text) {
    // Exactly what the poster reads ([zone:]net/node[.point][@domain]); a
    // missing zone is the poster's to supply or to ask for (--kludges).
    platform::NodeAddress address;
    return platform::ParseNodeAddress(text, address);
}

Entry EnterExistingDirectory() {
    ResumeEditing();
    for (;;) {
        Entry directory = EditDirectory();
        if (DirectoryExists(directory)) return directory;
        // The field shows the directory as typed, in its own letter case.
        ShowMessageDuringEntry("This directory does'nt exist, please re-enter", MessagePauseMs,
                               ShowMessagePanelAsTyped);
    }
}

Entry EnterDirectoryWithCreate() {
    ResumeEditing();
    for (;;) {
        Entry directory = EditDirectory();
        if (DirectoryExists(directory)) return directory;
        KeptQuestion kept;
        PanelText = "The Directory below does not exist, create it (y/n)";
        ShowMessagePanelAsTyped();
        WaitYesNo();
        bool made = false;
        if (screen::EditKey == 'Y') {
            Entry name = directory;
            name.truncate(name.size() - 1);
            if (platform::HasWildcard(name)) {
                // Such a directory would never be found again as itself.
                CannotCreate("Cannot create Directory, * and ? are not allowed");
            } else {
                int error = platform::MakeDirectory(name);
                made = error == platform::DosOk;
                if (!made) CannotCreate(CreateFailureMessage(error));
            }
        }
        kept.Restore(ShowMessagePanelAsTyped);
        if (made) return directory;
    }
}

Entry EnterText(const EntryOptions& options) {
    ResumeEditing();
    for (;;) {
        EditEntry(options);
        if (!EndedByF5()) return Entry(screen::EditBuffer[0]);
        ShellToDos();
    }
}

Entry EnterNodeAddress() {
    ResumeEditing();
    for (;;) {
        // Letters for a domain: "@fidonet".
        EditEntry({});
        bool shelled = EndedByF5();
        if (shelled) ShellToDos();
        Entry address = screen::EditBuffer[0];
        bool valid = IsValidNodeAddress(address);
        if (!shelled && valid) return address;
        if (!valid) ShowMessageDuringEntry("This node address is invalid, please re-enter.", MessagePauseMs);
    }
}

}  // namespace installer
