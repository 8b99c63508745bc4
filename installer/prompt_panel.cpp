/*
 * Draws the question panel with its one-line field and handles the keys and cursor around it.
 * PanelText holds the question, while the answer, the last key and the display-only mode live in
 * the screen module's globals, so showing a message changes what a running question relies on.
 * KeptQuestion saves the question and the answer and puts them back afterwards.
 */
#include "installer/prompt_panel.h"

#include "platform/console/bios.h"
#include "platform/console/console.h"
#include "platform/text/box_chars.h"
#include "platform/text/text.h"
#include "screen/screen.h"

namespace installer {

platform::Text<255> PanelText;

void DrawSingleBox(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                   std::uint8_t separator) {
    using namespace platform;
    static constexpr FrameCharacters Single{SingleTopLeft,    SingleHorizontal,  SingleTopRight, SingleVertical,
                                            SingleBottomLeft, SingleBottomRight, SingleTeeRight, SingleTeeLeft};
    platform::DrawFrame(left, top, right, bottom, Single, separator == NoSeparator ? 0 : separator);
}

platform::Text<255> CenterText(std::uint8_t left, std::uint8_t right, std::string_view message) {
    // The space between the sides is right - left - 1 columns. With sides at 10 and 71 and a
    // message of 20 characters, (71 - 11 - 20) / 2 gives 20 spaces. A message that is too wide
    // gets none and isn't shortened.
    int n = (right - (left + 1) - static_cast<int>(message.size())) / 2;
    platform::Text<255> centred;
    for (int i = 0; i < n; ++i) centred.append(' ');
    centred.append(message);
    return centred;
}

void ShowPanel(const PanelField& field, std::string_view message) {
    const auto [left, top, right, bottom, separator] = Panel;
    platform::TextColor(platform::LightCyan);
    platform::TextBackground(platform::Blue);
    // Narrowed for the clearing alone; the full window must be back before the frame and text are
    // placed by screen position.
    platform::Window(left, top, right, bottom);
    platform::ClrScr();
    platform::Window(1, 1, 80, 25);
    DrawSingleBox(left, top, right, bottom, separator);
    platform::TextColor(platform::Yellow);
    platform::GotoXY(left + 1, top + 1);
    platform::Write(CenterText(left, right, message));
    // The field.
    platform::TextColor(platform::White);
    platform::TextBackground(platform::Black);
    platform::GotoXY(field.left, field.row);
    // Clears the field on the screen only; the text in EditBuffer is shown by a later EditEntry.
    for (int c = field.left; c <= field.right; ++c) platform::WriteChar(' ');
    // The shadow, in the same colours, so that only black shows.
    platform::GotoXY(left + 1, bottom + 1);
    for (int c = left + 1; c <= right + 2; ++c) platform::WriteChar(' ');
    for (int r = top + 1; r <= bottom; ++r) {
        platform::GotoXY(right + 1, r);
        platform::Write("  ");
    }
    platform::TextColor(platform::White);
}

void EditEntry(const EntryOptions& options) {
    // The same row is passed as top and bottom, which makes the field one line high.
    screen::EditField(EntryField.left, EntryField.row, EntryField.right, EntryField.row, /*Framed=*/false,
                      options.upperCase, options.allowSpace, /*AllowPunct=*/true, options.noLetters);
}

void ShowMessagePanel() {
    ShowPanel(EntryField, PanelText);
    // This mode and the hidden cursor outlast the call, so ResumeEditing must run before the user
    // can type an answer.
    screen::DisplayOnly = true;
    EditEntry({.upperCase = true});
    HideCursor();
}

void ResumeEditing() {
    screen::DisplayOnly = false;
    ShowCursor();
}

// Must be built before PanelText gets the message, or Restore would bring the message back as the
// question.
KeptQuestion::KeptQuestion() : question_(PanelText), typed_(screen::EditBuffer[0]) {}

// The text typed goes back before the panel shows it, and again after: the
// panel in capitals leaves it in capitals in the buffer.
void KeptQuestion::Restore(void (*showPanel)()) const {
    PanelText = question_;
    screen::EditBuffer[0] = typed_;
    showPanel();
    screen::EditBuffer[0] = typed_;
    // The panel just shown may have left the field display-only and the cursor hidden.
    ResumeEditing();
}

void ShowMessageDuringEntry(std::string_view message, unsigned pauseMs, void (*showPanel)()) {
    KeptQuestion kept;
    PanelText = message;
    showPanel();
    platform::Delay(pauseMs);
    kept.Restore(showPanel);
}

unsigned char ReadUpperKey() {
    while (!platform::KeyPressed()) {
    }
    unsigned char key = platform::ReadKey();
    // Capitals let callers test one case: "y" and "Y" both arrive as 'Y'.
    return platform::AsciiUpper(key);
}

void RefuseKey() { screen::PlayTones(RefusalTone); }

// Returns only on Y or N and leaves the answer in screen::EditKey, where the caller reads it.
void WaitYesNo() {
    screen::EditKey = 0;
    do {
        screen::EditKey = ReadUpperKey();
        if (screen::EditKey != 'N' && screen::EditKey != 'Y') RefuseKey();
    } while (screen::EditKey != 'Y' && screen::EditKey != 'N');
}

void HideCursor() {
    platform::Registers regs;
    // Interrupt 10h with 01h in AH sets the cursor shape from CX; ShowCursor makes the same call
    // with the underline shape.
    regs.ax = 0x0100;
    regs.cx = platform::HiddenCursor.cx();
    platform::Intr(0x10, regs);
}

void ShowCursor() {
    platform::Registers regs;
    regs.ax = 0x0100;
    regs.cx = platform::UnderlineCursor.cx();
    platform::Intr(0x10, regs);
}

}  // namespace installer
