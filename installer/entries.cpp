#include "installer/entries.h"

#include "installer/prompt_panel.h"
#include "installer/shell_to_dos.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/number_text.h"
#include "screen/screen.h"

#include <string>

namespace installer {

namespace {

// The field under every question: columns 12 to 67 of row 13.
void EditEntry(bool upperCase, bool allowSpace, bool noLetters) {
    screen::EditField(12, 13, 67, 13, false, upperCase, allowSpace, true, noLetters);
}

bool EndedByF5() { return screen::EditState == screen::StateF5; }

Entry TypedDirectory() {
    Entry text = screen::EditBuffer[0];
    if (text.empty() || text.back() != '\\') text.append('\\');
    return text;
}

// Edits until the field holds a directory that exists, or that the user
// asks to make and that could not be made yet.
Entry EditDirectory() {
    for (;;) {
        EditEntry(true, false, false);
        if (EndedByF5()) {
            ShellToDos();
            continue;
        }
        return TypedDirectory();
    }
}

void CannotCreate(std::string_view message) {
    PanelText = message;
    ShowMessagePanel();
    for (unsigned hertz : {110u, 440u, 220u}) {
        platform::Sound(hertz);
        platform::Delay(250);
    }
    platform::NoSound();
    platform::Delay(1500);
}

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

std::string CreateFailureMessage(int error) {
    if (error == platform::AccessDenied) return "Cannot create Directory, this name is in use";
    if (error == platform::PathNotFound || error == platform::FileNotFound)
        return "Cannot create Directory, the path above it is missing";
    return "Cannot create Directory, DOS error " + std::to_string(error);
}

}  // namespace

bool FileExists(std::string_view name) {
    platform::DirectorySearch search;
    platform::SearchRec found;
    return search.FindFirst(name, platform::AttrAnyFile, found) == platform::DosOk;
}

bool DirectoryExists(std::string_view directory) {
    std::string_view name = directory.substr(0, directory.empty() ? 0 : directory.size() - 1);
    // The search would find some directory that "*" or "?" matches, and the
    // poster would then look for its tickets under the wildcard itself.
    if (HasWildcards(name)) return false;
    platform::DirectorySearch search;
    platform::SearchRec found;
    return search.FindFirst(name, platform::AttrDirectory, found) == platform::DosOk &&
           found.attr == platform::AttrDirectory;
}

bool IsValidNodeAddress(std::string_view text) {
    std::size_t colon = text.find(':');
    std::size_t slash = text.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos) return false;
    std::string_view zone = text.substr(0, colon);
    text.remove_prefix(colon + 1);
    slash = text.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view net = text.substr(0, slash);
    std::string_view node = text.substr(slash + 1);
    std::int32_t values[3];
    std::string_view parts[3] = {zone, net, node};
    for (int i = 0; i < 3; ++i)
        if (!platform::NumberFromText(parts[i], values[i]) || values[i] > 65534) return false;
    return true;
}

Entry EnterExistingDirectory() {
    ResumeEditing();
    for (;;) {
        Entry directory = EditDirectory();
        if (DirectoryExists(directory)) return directory;
        ShowMessageDuringEntry("This directory does'nt exist, please re-enter", 1500);
    }
}

Entry EnterDirectoryWithCreate() {
    ResumeEditing();
    for (;;) {
        Entry directory = EditDirectory();
        if (DirectoryExists(directory)) return directory;
        platform::Text<255> question = PanelText;
        screen::EditLine typed = screen::EditBuffer[0];
        PanelText = "The Directory below does not exist, create it (y/n)";
        ShowMessagePanel();
        WaitYesNo();
        bool made = false;
        if (screen::EditKey == 'Y') {
            Entry name = directory;
            name.truncate(name.size() - 1);
            if (HasWildcards(name)) {
                // Such a directory would never be found again as itself.
                CannotCreate("Cannot create Directory, * and ? are not allowed");
            } else {
                int error = platform::MakeDirectory(name);
                made = error == platform::DosOk;
                if (!made) CannotCreate(CreateFailureMessage(error));
            }
        }
        PanelText = question;
        ShowMessagePanel();
        screen::EditBuffer[0] = typed;
        ResumeEditing();
        if (made) return directory;
    }
}

Entry EnterText(bool upperCase, bool spacesAllowed) {
    ResumeEditing();
    for (;;) {
        EditEntry(upperCase, spacesAllowed, false);
        if (!EndedByF5()) return Entry(screen::EditBuffer[0]);
        ShellToDos();
    }
}

Entry EnterNodeAddress() {
    ResumeEditing();
    for (;;) {
        EditEntry(false, false, true);
        bool shelled = EndedByF5();
        if (shelled) ShellToDos();
        Entry address = screen::EditBuffer[0];
        bool valid = IsValidNodeAddress(address);
        if (!shelled && valid) return address;
        if (!valid) ShowMessageDuringEntry("This node address is invalid, please re-enter.", 1500);
    }
}

}  // namespace installer
