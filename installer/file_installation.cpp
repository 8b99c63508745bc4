#include "installer/file_installation.h"

#include "installer/entries.h"
#include "installer/prompt_panel.h"
#include "installer/questionnaire.h"
#include "platform/console/console.h"
#include "platform/dos/byte_files.h"
#include "platform/dos/entries.h"
#include "platform/program/installed_form.h"
#include "screen/screen.h"

#include <array>
#include <string>

namespace installer {

namespace {

struct ProgramFile {
    const char* source;
    const char* destination;
};

const ProgramFile ProgramFiles[] = {
    {"quillox.exe", "quillox.exe"},
    {"Install.exe", "Install.exe"},
    {"Quillox.doc", "quillox.doc"},
};

std::array<std::uint8_t, 2048> CopyBuffer;

// The field under these messages shows the destination as it is named.
void Message(const std::string& text, unsigned pauseMs) {
    PanelText = text;
    ShowMessagePanelAsTyped();
    platform::Delay(pauseMs);
}

// None of the program files is in the current directory, where a
// first-time installation takes them from.
bool NoProgramFileHere() {
    for (const ProgramFile& file : ProgramFiles)
        if (FileExists(file.source)) return false;
    return true;
}

// The copy's file beside the destination. A directory at the destination's
// name fails as a DOS creation over a directory does, with access denied,
// before anything is copied.
int CreateDestination(platform::ByteWriter& to, std::string_view destination, unsigned hostMode) {
    if (platform::IsDirectory(destination)) return platform::AccessDenied;
    return to.OpenTemporary(destination, "TransferFile", hostMode);
}

}  // namespace

void TransferFile(std::string_view source, std::string_view destination) {
    screen::EditBuffer[0] = destination;
    PanelText = "Copying " + std::string(source) + " to.....";
    ShowMessagePanelAsTyped();
    // The page reaches the terminal only at a wait; a copy has none, so
    // the panel is sent now, once a file, and stays while the copy runs.
    platform::PresentPage();
    if (!FileExists(source)) {
        Message(std::string(source) + " is missing, not copied", MessagePauseMs);
        return;
    }
    platform::ByteReader from;
    if (int error = from.Open(source); error != platform::DosOk) platform::ThrowDosError(error, "TransferFile", source);
    // Installing into the directory the files are in: each file is its own
    // destination, and stays as it is.
    if (from.SameFileAs(destination)) {
        from.Close();
        Message(std::string(source) + " is already in place", MessagePauseMs);
        return;
    }
    // The copy is made beside the destination and takes its place only when
    // complete, so a full disk never costs an older copy already installed.
    platform::ByteWriter to;
    if (int error = CreateDestination(to, destination, from.HostMode()); error != platform::DosOk) {
        platform::WriteLn("**** File creation Error, unable to continue ****");
        platform::WriteLn("**** Error code is " + std::to_string(error));
        platform::Delay(MessagePauseMs);
        throw platform::ProgramExit{0};
    }
    bool complete = false;
    for (;;) {
        std::size_t read = from.Read(CopyBuffer.data(), CopyBuffer.size());
        if (read == 0) {
            complete = true;
            break;
        }
        if (to.WriteSome(CopyBuffer.data(), read) < read) break;
    }
    from.Close();
    if (complete) {
        to.Close();
        // The program is the installing user's, whoever owned a file that
        // stood at its name: nobody else may rewrite what this user runs.
        if (int error = to.CommitReplacing(destination, platform::ByteWriter::Owner::Mine); error != platform::DosOk)
            platform::ThrowDosError(error, "TransferFile", destination);
        platform::EraseFile(source, "TransferFile");
        return;
    }
    // A full disk: the copy is incomplete, so it goes, and the source and
    // whatever was at the destination stay.
    to.Discard();
    Message(std::string(source) + " not moved, the disk is full", MessagePauseMs);
}

void InstallFiles() {
    screen::ClearEditBuffer();
    screen::EditBuffer[0] = "c:\\max\\fd\\quillox\\";
    PanelText = "Enter the directory where Quillox should be installed";
    ShowMessagePanelAsTyped();
    InstallerConfig.InstallDir = EnterDirectoryWithCreate();
    if (NoProgramFileHere() && platform::RunsFromInstalledPrefix()) {
        // Installed from the package: the programs are on the PATH, and
        // the directory serves the configuration.
        screen::EditBuffer[0].clear();
        Message("The programs are installed already, on to configuration", OnToConfigurationPauseMs);
        return;
    }
    for (const ProgramFile& file : ProgramFiles)
        TransferFile(file.source, InstallerConfig.InstallDir.str() + file.destination);
    screen::EditBuffer[0].clear();
    Message("File transfer complete, now moving on to configuration", OnToConfigurationPauseMs);
}

}  // namespace installer
