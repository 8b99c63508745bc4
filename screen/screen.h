// The screen unit of the installer: direct access to the text page (also in
// a DESQview window), saving and restoring the whole screen, and the line
// editor through which every value is typed, with the state it shares with
// the installer.
#pragma once

#include "platform/console/dos_keys.h"
#include "platform/text/text.h"

#include <array>
#include <cstdint>

namespace screen {

using EditLine = platform::Text<80>;
using platform::UpCaseStr;

constexpr int EditLines = 24;

// Line n of a field is EditBuffer[n - 1].
extern std::array<EditLine, EditLines> EditBuffer;
extern bool DisplayOnly;
extern unsigned char EditKey;
extern std::uint8_t EditState;
extern bool HitTop;
extern bool HitBottom;

// EditState values at the end of an edit: the scan code of the key that
// ended it, or one of the two of the editor's own.
constexpr std::uint8_t StateDisplayed = 32;
constexpr std::uint8_t StateF1 = platform::ScanF1;
constexpr std::uint8_t StateF5 = platform::ScanF5;
constexpr std::uint8_t StateF10 = platform::ScanF10;
constexpr std::uint8_t StateLeftField = 255;

void ClearEditBuffer();

// A signal of the speaker: its tones one after another, each for the same
// time, then silence.
struct ToneSignal {
    std::array<unsigned, 3> hertz;  // up to the first 0
    unsigned milliseconds;
};
// An extended key that the line editor has no action for.
constexpr ToneSignal BeepTone{{220}, 100};

void PlayTones(const ToneSignal& signal);
// The double frame of a framed field, also drawn by the key-code tool.
void DrawDoubleBox(std::uint8_t Left, std::uint8_t Top, std::uint8_t Right, std::uint8_t Bottom);
void SaveScreen();
void RestoreScreen();

void EditField(std::int16_t Left, std::int16_t Top, std::int16_t Right, std::int16_t Bottom, bool Framed,
               bool UpperCase, bool AllowSpace, bool AllowPunct, bool NoLetters);

}  // namespace screen
