// The installer's prompt panel: a blue box with a single-line frame, the
// message centred in its first row, a separator, a black input field and a
// black shadow; the yes/no wait and the two cursor shapes.
#pragma once

#include "platform/text/text.h"
#include "screen/screen.h"

#include <cstdint>
#include <string_view>

namespace installer {

extern platform::Text<255> PanelText;

constexpr std::uint8_t NoSeparator = 255;

void DrawSingleBox(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                   std::uint8_t separator);

// Where the panel stands on the page: its frame, with the separator row
// under the message.
struct PanelFrame {
    std::uint8_t left, top, right, bottom, separator;
};
// Columns left to right of one row of the panel, cleared for an answer.
struct PanelField {
    std::uint8_t left, row, right;
};
constexpr PanelFrame Panel{10, 10, 69, 14, 12};
// The field under every question, and the one cell of a yes/no answer.
constexpr PanelField EntryField{12, 13, 67};
constexpr PanelField AnswerCell{39, 13, 39};

// The panel with the message and the field blank.
void ShowPanel(const PanelField& field, std::string_view message);
// What the entry field takes besides digits and punctuation.
struct EntryOptions {
    bool upperCase = false;   // letters typed and shown as capitals
    bool allowSpace = false;  // blanks
    bool noLetters = false;   // no letters at all
};
// An edit of the entry field (display only when screen::DisplayOnly is set).
void EditEntry(const EntryOptions& options);
// The message preceded by the blanks that centre it between left and right.
platform::Text<255> CenterText(std::uint8_t left, std::uint8_t right, std::string_view message);
void ShowMessagePanel();
void WaitYesNo();
void HideCursor();
void ShowCursor();

// An entry edits again: the field takes keys and the cursor shows.
void ResumeEditing();
// How long a message stands in the panel before the question comes back.
constexpr unsigned MessagePauseMs = 1500;
// How long the message that the files are done stands before configuration.
constexpr unsigned OnToConfigurationPauseMs = 2000;
// How long a configuration that may not be saved is shown before the end.
constexpr unsigned RefusalPauseMs = 3000;
// A key that one of the installer's waits refuses.
constexpr screen::ToneSignal RefusalTone{{440}, 200};
// A directory that cannot be made.
constexpr screen::ToneSignal FailureTones{{110, 440, 220}, 250};
// A message in place of the question for a pause, then the question back
// and editing resumed. ShowMessagePanel shows the field in capitals (the
// text typed keeps its case); a caller may show it otherwise.
void ShowMessageDuringEntry(std::string_view message, unsigned pauseMs, void (*showPanel)() = ShowMessagePanel);

// The question and the text typed, kept while a message takes the panel.
class KeptQuestion {
public:
    KeptQuestion();
    // The question back over the text typed, shown by showPanel, and
    // editing resumed.
    void Restore(void (*showPanel)()) const;

private:
    platform::Text<255> question_;
    screen::EditLine typed_;
};

// A key read by the installer's own waits: upper case, and a refused key
// answered with the 440 Hz tone of 200 ms.
unsigned char ReadUpperKey();
void RefuseKey();

}  // namespace installer
