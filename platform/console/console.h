// The console of a DOS text-mode program: the 80 x 25 text page of
// character and attribute cells, a window on it with a cursor and colours,
// keys, the speaker and delays. The page is the one truth of what the screen
// shows; a backend (console_backend.h) mirrors it somewhere and supplies the
// keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class ConsoleBackend;

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int TextPageBytes = ScreenColumns * ScreenRows * 2;

// The byte of the character in cell (column, row) of a text page, counted
// from 1; its attribute is the byte after it.
constexpr int CellOffset(int column, int row) { return ((row - 1) * ScreenColumns + (column - 1)) * 2; }

// The sixteen PC text colours, as TextColor and TextBackground take them
// (a background is one of the first eight).
enum Color : std::uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGray,
    DarkGray,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    White,
};

// The attribute byte of a cell: foreground + 16 x background.
constexpr std::uint8_t Attribute(Color foreground, Color background) {
    return static_cast<std::uint8_t>(foreground + 16 * background);
}

// The attribute of a cleared page and of a console whose colours nobody set.
constexpr std::uint8_t NormalAttribute = Attribute(LightGray, Black);

// The page: rows of cells from the top left, each a character byte and an
// attribute byte.
std::uint8_t* TextPage();

// The backend that shows the page and gives the keys. The console state
// (window, cursor, colours) is reset; the page is kept.
void SetConsoleBackend(ConsoleBackend* backend);
ConsoleBackend* CurrentConsoleBackend();

// Crt-style services. Columns and rows count from 1; GotoXY, WhereX and
// WhereY are relative to the window, as on DOS.
void Window(int left, int top, int right, int bottom);
void ClrScr();
void GotoXY(int x, int y);
int WhereX();
int WhereY();
void TextColor(std::uint8_t color);
void TextBackground(std::uint8_t color);
std::uint8_t TextAttr();
// Writes at the cursor, wrapping at the window's right edge and scrolling
// the window at its bottom. CR, LF, BS and BEL act as on the DOS console.
void Write(std::string_view text);
void WriteChar(unsigned char c);
void WriteLn(std::string_view text = {});

// Key services. An extended key reads as 0 and then its scan code.
bool KeyPressed();
unsigned char ReadKey();

void Sound(unsigned hertz);
void NoSound();
void Delay(unsigned milliseconds);

// The cursor shape as the BIOS cursor-type service sets it: start and end
// scan lines; a start value with bit 5 set (or above the end) hides it.
struct CursorShape {
    std::uint8_t start, end;

    // As the service takes it in CX: the start line in the high byte.
    constexpr std::uint16_t cx() const { return static_cast<std::uint16_t>(start << 8 | end); }
};
// Lines 12 and 13 of the cell: the underline a program starts with.
constexpr CursorShape UnderlineCursor{0x0C, 0x0D};
constexpr CursorShape HiddenCursor{0xFF, 0x0C};

void SetCursorType(std::uint8_t start, std::uint8_t end);
bool CursorVisible();
int CursorColumn();  // absolute, 1..80
int CursorRow();     // absolute, 1..25

// A frame drawn through positioned writes in the current colours: corners
// in the four cells given, sides between them, and an optional separator
// row (0: none) whose ends replace the side lines. The cursor ends in the
// first cell inside.
struct FrameCharacters {
    unsigned char topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight, separatorLeft, separatorRight;
};
void DrawFrame(int left, int top, int right, int bottom, const FrameCharacters& chars, int separatorRow = 0);

// Sends the page to the backend now (keys and delays do it by themselves).
void PresentPage();

}  // namespace platform
