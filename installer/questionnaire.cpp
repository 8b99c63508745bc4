/*
 * Asks for the poster's settings one by one and keeps them in quillox.cfg. Each answer goes into
 * InstallerConfig, whose present value is offered as the default, so defaults or a loaded file
 * must be in place before the questions start. Loading and saving walk the same list of fields,
 * which keeps the line order equal both ways.
 */
#include "installer/questionnaire.h"

#include "installer/entries.h"
#include "installer/prompt_panel.h"
#include "platform/console/console.h"
#include "platform/dos/entries.h"
#include "platform/dos/text_files.h"
#include "screen/screen.h"

#include <array>

namespace installer {

InstallerConfigRecord InstallerConfig;
// Set when a save is complete; empty until then.
std::string SavedConfigurationName;

namespace {

const char* const ConfigName = "quillox.cfg";

enum class Kind { ExistingDirectory, Text, UpperText, NodeAddress };

// A question's text, the member of the record that its answer goes into, and the check that the
// answer must pass.
struct Question {
    const char* text;
    Text<255> InstallerConfigRecord::*field;
    Kind kind;
};

const Question Questions[] = {
    {"Enter the full path to your inbound file directory", &InstallerConfigRecord::InboundDir, Kind::ExistingDirectory},
    {"Enter the full path to your TIC file directory", &InstallerConfigRecord::TicDir, Kind::ExistingDirectory},
    {"Enter the Name of your BBS or organisation", &InstallerConfigRecord::BoardName, Kind::Text},
    {"Enter the origin node address as in '1:234/567'", &InstallerConfigRecord::OriginAddress, Kind::NodeAddress},
    {" Enter the destination nodes address as in '1:234/567'", &InstallerConfigRecord::DestAddress, Kind::NodeAddress},
    {"Enter the name for the echo area or NETMAIL for netmail", &InstallerConfigRecord::EchoArea, Kind::UpperText},
    {"Enter the name of the originator or BBS's sysop", &InstallerConfigRecord::FromName, Kind::Text},
    {"Enter the Origin line for the echomail messages only.", &InstallerConfigRecord::OriginLine, Kind::Text},
    {"Enter the 1st of the 2 comment lines", &InstallerConfigRecord::Comment1, Kind::Text},
    {"Enter the 2nd of the 2 comment lines", &InstallerConfigRecord::Comment2, Kind::Text},
};

// Offers current for editing and returns the accepted answer. The panel is drawn over an empty
// field first, and the value is put in afterwards for the entry to edit.
Entry Ask(const Question& question, const Text<255>& current) {
    screen::ClearEditBuffer();
    PanelText = question.text;
    ShowMessagePanel();
    screen::EditBuffer[0] = current;  // cut to 80 characters
    switch (question.kind) {
    case Kind::ExistingDirectory: return EnterExistingDirectory();
    case Kind::Text: return EnterText({.allowSpace = true});
    // Blanks are not allowed here, unlike in the Text kind.
    case Kind::UpperText: return EnterText({.upperCase = true});
    case Kind::NodeAddress: return EnterNodeAddress();
    }
    return current;
}

// A yes/no question in the panel, its answer written into the one-cell field.
unsigned char AskYesNo(std::string_view question) {
    ShowPanel(AnswerCell, question);
    platform::GotoXY(AnswerCell.left, AnswerCell.row);
    // Leaves the answer in screen::EditKey; the callers compare it with capital letters.
    WaitYesNo();
    platform::WriteChar(screen::EditKey);
    return screen::EditKey;
}

// Joins without adding a separator, so InstallDir must end in one: ".\" gives ".\quillox.cfg".
// EnterDirectoryWithCreate returns names that do.
std::string ConfigPath() { return InstallerConfig.InstallDir.str() + ConfigName; }

// The eleven values in the order of the file's lines.
std::array<Text<255>*, 11> FileLines(InstallerConfigRecord& c) {
    // The pointers lead into c itself, so reading through them fills the record. A change of order
    // or number here changes the file's format for loading and saving alike.
    return {&c.InboundDir, &c.TicDir,     &c.BoardName, &c.OriginAddress, &c.DestAddress,  &c.EchoArea,
            &c.FromName,   &c.OriginLine, &c.Comment1,  &c.Comment2,      &c.ResetDateLine};
}

}  // namespace

void SetConfigDefaults() {
    InstallerConfigRecord& c = InstallerConfig;
    c.InboundDir = "c:\\max\\fd\\inbound\\";
    c.TicDir = "c:\\max\\fd\\inbound\\";
    c.BoardName = "The Node BBS";
    // InstallDir is not among the file's lines, so this value outlasts LoadConfiguration and a
    // loaded file is saved back to the place it came from.
    c.InstallDir = ".\\";
    c.FromName = "John Doe Sysop";
    c.OriginAddress = "1:234/567";
    c.DestAddress = "1:234/567";
    c.EchoArea = "usrchat";
    c.OriginLine = "The Node BBS - Hometown - +1 555 0100 - 24 hrs";
    c.Comment1 = "These Files are availlable for file request.";
    // The escape ends at the "r", which is no hexadecimal digit; a letter from a to f in its place
    // would be read as part of the number.
    c.Comment2 = "Ces filli\x8Ares sont disponible pour demande automatique.";
    c.ResetDateLine = "";
    c.AreaLines.clear();
}

void LoadConfiguration() {
    platform::TextReader file;
    if (int error = file.Open(ConfigPath()); error != platform::DosOk)
        platform::ThrowDosError(error, "LoadConfiguration", ConfigPath());
    for (Text<255>* field : FileLines(InstallerConfig)) file.ReadLine(*field);
    // Lines after the eleventh are kept as they are, for SaveConfiguration to write back after the
    // fields. The list is emptied first, so that a second load does not double them.
    InstallerConfig.AreaLines.clear();
    while (!file.Eof()) {
        std::string line;
        file.ReadLine(line);
        InstallerConfig.AreaLines.push_back(line);
    }
    file.Close();
}

void SaveConfiguration() {
    // The answers stay in InstallerConfig but reach no file, and SavedConfigurationName stays as
    // it was.
    if (AskYesNo("Do you wish to save this configuration (y/n)") == 'N') return;
    // A file of several names is rewritten in place, so that every name
    // keeps it; where others may write the directory, one of those names
    // may be theirs, pointing at a file of ours elsewhere.
    if (platform::HasOtherNamesWhereOthersMayWrite(ConfigPath())) {
        screen::ClearEditBuffer();
        // The input field serves as the second line of the message.
        screen::EditBuffer[0] = "and others may write its directory";
        PanelText = "Not saved: quillox.cfg has other names (hard links)";
        ShowMessagePanelAsTyped();
        platform::Delay(RefusalPauseMs);
        platform::ThrowDosError(platform::AccessDenied, "SaveConfiguration", ConfigPath());
    }
    // Written beside the old file and put in its place when complete, so a
    // failure never costs the configuration the user had.
    platform::TextWriter file;
    file.Create(ConfigPath(), "SaveConfiguration");
    for (const Text<255>* field : FileLines(InstallerConfig)) file.WriteLine(*field);
    for (const std::string& line : InstallerConfig.AreaLines) file.WriteLine(line);
    file.Close();
    // Comes last, so an error thrown on the way leaves the name unset and no closing words point
    // to a file that was not written.
    SavedConfigurationName = ConfigPath();
}

void RunQuestionnaire() {
    for (const Question& question : Questions)
        InstallerConfig.*question.field = Ask(question, InstallerConfig.*question.field);
    // A "no" still gives an empty eleventh line in the file, which keeps the area lines starting
    // at the twelfth.
    InstallerConfig.ResetDateLine =
        AskYesNo("Do you wish to reset the date of incoming file (y/n)") == 'Y' ? "RESETDATE" : "";
    SaveConfiguration();
    ShowCursor();
}

}  // namespace installer
