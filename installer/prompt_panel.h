// The installer's prompt panel: a blue box with a single-line frame, the
// message centred in its first row, a separator, a black input field and a
// black shadow; the yes/no wait and the two cursor shapes.
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <string_view>

namespace installer {

extern platform::Text<255> PanelText;

constexpr std::uint8_t NoSeparator = 255;

void DrawSingleBox(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
                   std::uint8_t separator);
void ShowPanel(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom, std::uint8_t separator,
               std::uint8_t fieldLeft, std::uint8_t fieldRow, std::uint8_t fieldRight, std::string_view message);
// The message preceded by the blanks that centre it between left and right.
platform::Text<255> CenterText(std::uint8_t left, std::uint8_t right, std::string_view message);
void ShowMessagePanel();
void WaitYesNo();
void HideCursor();
void ShowCursor();

// An entry edits again: the field takes keys and the cursor shows.
void ResumeEditing();
// A message in place of the question for a pause, then the question back
// and editing resumed. The panel shows the field in capitals; the text
// typed keeps its case.
void ShowMessageDuringEntry(std::string_view message, unsigned pauseMs);

// A key read by the installer's own waits: upper case, and a refused key
// answered with the 440 Hz tone of 200 ms.
unsigned char ReadUpperKey();
void RefuseKey();

}  // namespace installer
