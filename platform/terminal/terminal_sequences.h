// The escape sequences we send to a terminal, each named once. They are
// plain constant bytes, so a signal handler may write them as they are.
#pragma once

#include <string>
#include <string_view>

namespace platform::sequences {

constexpr std::string_view ResetColours = "\x1b[0m";
constexpr std::string_view HideCursor = "\x1b[?25l";
constexpr std::string_view ShowCursor = "\x1b[?25h";
constexpr std::string_view UnderlineCursor = "\x1b[4 q";
constexpr std::string_view BlockCursor = "\x1b[2 q";
// The shape the user's terminal has by its own settings.
constexpr std::string_view DefaultCursorShape = "\x1b[0 q";
constexpr std::string_view HomeAndClear = "\x1b[H\x1b[2J";
// Normal cursor key mode: no terminal sends ESC O A..D for the plain arrows
// (PuTTY's ESC O C and ESC O D are Ctrl+Right and Ctrl+Left).
constexpr std::string_view NormalCursorKeys = "\x1b[?1l";
// DEC Special Graphics into G0, and ASCII back.
constexpr std::string_view GraphicsSet = "\x1b(0";
constexpr std::string_view AsciiSet = "\x1b(B";
constexpr std::string_view Bell = "\a";

// Moves the cursor to a column and row, both from 1.
inline std::string CursorTo(int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace platform::sequences
