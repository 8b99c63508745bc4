// The screen unit of the installer: direct access to the text page (also in
// a DESQview window), saving and restoring the whole screen, and the line
// editor through which every value is typed, with the state it shares with
// the installer.
#pragma once

#include "platform/text/number_text.h"
#include "platform/text/text.h"

#include <array>
#include <cstdint>
#include <initializer_list>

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

// EditState values at the end of an edit.
constexpr std::uint8_t StateDisplayed = 32;
constexpr std::uint8_t StateF1 = 59;
constexpr std::uint8_t StateF5 = 63;
constexpr std::uint8_t StateF10 = 68;
constexpr std::uint8_t StateLeftField = 255;

void ClearEditBuffer();
// The tones one after another, each for the time given, then silence.
void PlayTones(std::initializer_list<unsigned> hertz, unsigned milliseconds);
// The double frame of a framed field, also drawn by the key-code tool.
void DrawDoubleBox(std::uint8_t Left, std::uint8_t Top, std::uint8_t Right, std::uint8_t Bottom);
void SaveScreen();
void RestoreScreen();

void EditField(std::int16_t Left, std::int16_t Top, std::int16_t Right, std::int16_t Bottom, bool Framed,
               bool UpperCase, bool AllowSpace, bool AllowPunct, bool NoLetters);

}  // namespace screen
