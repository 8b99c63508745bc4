/*
 * Turns Crt-style calls into changes of one page array and one state record. Writing only alters
 * memory: WriteChar stores cells through PutCell, and the backend receives the page when
 * PresentPage runs, which ReadKey and Delay see to before they wait. Window accepts only
 * rectangles on the page and GotoXY only cells in the window, so the cursor stays where PutCell
 * can write without a bounds check. Drawing works with no backend set, whereas tones, waits and
 * fresh keys raise a DOS error.
 */
#include "platform/console/console.h"

#include "platform/console/console_backend.h"
#include "platform/program/dos_error.h"

#include <array>

namespace platform {

namespace {

// What BEL sounds: the console's own tone and its time.
constexpr unsigned BellHertz = 800;
constexpr unsigned BellMilliseconds = 100;

// A start line with this bit set hides the cursor; a shape that starts at
// line 6 or lower in the cell shows as an underline, a higher one as a block.
constexpr std::uint8_t CursorOffBit = 0x20;
constexpr std::uint8_t UnderlineFromLine = 6;

struct ConsoleState {
    int windowLeft = 1, windowTop = 1, windowRight = ScreenColumns, windowBottom = ScreenRows;
    int column = 1, row = 1;  // absolute
    std::uint8_t attr = NormalAttribute;
    std::uint8_t cursorStart = UnderlineCursor.start, cursorEnd = UnderlineCursor.end;
    bool pendingScan = false;
    std::uint8_t scan = 0;
};

std::array<std::uint8_t, TextPageBytes> gPage = [] {
    std::array<std::uint8_t, TextPageBytes> page{};
    for (int i = 0; i < TextPageBytes; i += 2) {
        page[i] = ' ';
        page[i + 1] = NormalAttribute;
    }
    return page;
}();
ConsoleState gConsole;
ConsoleBackend* gBackend = nullptr;

// For services that cannot work without a backend; PresentPage tests the pointer itself and
// returns quietly instead.
ConsoleBackend& Backend() {
    if (gBackend == nullptr) ThrowDosError(InvalidHandle, "Console", "no console");
    return *gBackend;
}

void PutCell(int column, int row, unsigned char c, std::uint8_t attr) {
    int at = CellOffset(column, row);
    gPage[at] = c;
    gPage[at + 1] = attr;
}

void ScrollWindowUp() {
    ConsoleState& s = gConsole;
    // Rows are copied from the top down, so each source row is still unchanged when it is read; it
    // lies 160 bytes further on. In a window of one row nothing is copied and the row is just
    // blanked.
    for (int row = s.windowTop; row < s.windowBottom; ++row)
        for (int column = s.windowLeft; column <= s.windowRight; ++column) {
            int to = CellOffset(column, row);
            int from = to + ScreenColumns * 2;
            gPage[to] = gPage[from];
            gPage[to + 1] = gPage[from + 1];
        }
    for (int column = s.windowLeft; column <= s.windowRight; ++column) PutCell(column, s.windowBottom, ' ', s.attr);
}

// The column is kept, as a bare LF does, which is why WriteLn sends CR first. On the bottom row
// the text moves and the cursor row stays.
void LineFeed() {
    ConsoleState& s = gConsole;
    if (s.row < s.windowBottom) ++s.row;
    else ScrollWindowUp();
}

}  // namespace

std::uint8_t* TextPage() { return gPage.data(); }

void SetConsoleBackend(ConsoleBackend* backend) {
    gBackend = backend;
    // A scan code still waiting from the old backend is dropped with the rest of the state.
    gConsole = ConsoleState{};
}

ConsoleBackend* CurrentConsoleBackend() { return gBackend; }

void Window(int left, int top, int right, int bottom) {
    // A rectangle that is off the page or inverted is ignored whole, and the old window and cursor
    // remain.
    if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows || left > right || top > bottom) return;
    ConsoleState& s = gConsole;
    s.windowLeft = left;
    s.windowTop = top;
    s.windowRight = right;
    s.windowBottom = bottom;
    s.column = left;
    s.row = top;
}

void ClrScr() {
    ConsoleState& s = gConsole;
    for (int row = s.windowTop; row <= s.windowBottom; ++row)
        for (int column = s.windowLeft; column <= s.windowRight; ++column) PutCell(column, row, ' ', s.attr);
    s.column = s.windowLeft;
    s.row = s.windowTop;
}

void GotoXY(int x, int y) {
    ConsoleState& s = gConsole;
    // In a window whose left edge is 10, x = 3 means column 12 of the page. A target outside the
    // window leaves the cursor where it was.
    int column = s.windowLeft + x - 1, row = s.windowTop + y - 1;
    if (x < 1 || y < 1 || column > s.windowRight || row > s.windowBottom) return;
    s.column = column;
    s.row = row;
}

int WhereX() { return gConsole.column - gConsole.windowLeft + 1; }
int WhereY() { return gConsole.row - gConsole.windowTop + 1; }

void TextColor(std::uint8_t color) {
    // Replaces the low four bits and bit 7, and keeps the background: 17h with Yellow (14) becomes
    // 1Eh.
    gConsole.attr = static_cast<std::uint8_t>((gConsole.attr & 0x70) | (color & 0x8F));
}

void TextBackground(std::uint8_t color) {
    // Only three bits are taken, so that bit 7 stays as TextColor left it: 07h with Blue (1)
    // becomes 17h.
    gConsole.attr = static_cast<std::uint8_t>((gConsole.attr & 0x8F) | ((color & 0x07) << 4));
}

std::uint8_t TextAttr() { return gConsole.attr; }

void WriteChar(unsigned char c) {
    ConsoleState& s = gConsole;
    switch (c) {
    case '\r': s.column = s.windowLeft; return;
    case '\n': LineFeed(); return;
    case 8:
        if (s.column > s.windowLeft) --s.column;
        return;
    case 7:
        Backend().Tone(BellHertz);
        Backend().Wait(BellMilliseconds);
        Backend().Silence();
        return;
    default: break;
    }
    PutCell(s.column, s.row, c, s.attr);
    if (s.column < s.windowRight) {
        ++s.column;
        return;
    }
    // The wrap happens at once, not at the next character, so writing the window's bottom right
    // cell scrolls the window.
    s.column = s.windowLeft;
    LineFeed();
}

void Write(std::string_view text) {
    for (char c : text) WriteChar(static_cast<unsigned char>(c));
}

void WriteLn(std::string_view text) {
    Write(text);
    Write("\r\n");
}

namespace {

// The top or bottom line of a frame: a corner, the line, a corner where the
// cursor then stands (column right, or left + 1 when right <= left + 1).
void FrameLine(int left, int row, int right, unsigned char first, unsigned char line, unsigned char last) {
    GotoXY(left, row);
    WriteChar(first);
    for (int c = left + 1; c <= right - 1; ++c) {
        GotoXY(c, row);
        WriteChar(line);
    }
    WriteChar(last);
}

}  // namespace

// Each side cell and each line is positioned anew, so a wrap at the window's right edge does not
// displace the next piece. The bottom right corner must not fall on the window's last cell, where
// writing it would scroll the window. The separator comes after the sides because its ends
// overwrite them.
void DrawFrame(int left, int top, int right, int bottom, const FrameCharacters& chars, int separatorRow) {
    FrameLine(left, top, right, chars.topLeft, chars.horizontal, chars.topRight);
    for (int r = top + 1; r <= bottom - 1; ++r) {
        GotoXY(left, r);
        WriteChar(chars.vertical);
        GotoXY(right, r);
        WriteChar(chars.vertical);
    }
    if (separatorRow != 0)
        FrameLine(left, separatorRow, right, chars.separatorLeft, chars.horizontal, chars.separatorRight);
    FrameLine(left, bottom, right, chars.bottomLeft, chars.horizontal, chars.bottomRight);
    GotoXY(left + 1, top + 1);
}

void PresentPage() {
    if (gBackend == nullptr) return;
    gBackend->Present(gPage.data(), CursorState{gConsole.column, gConsole.row, CursorVisible(),
                                                gConsole.cursorStart >= UnderlineFromLine});
}

bool KeyPressed() {
    // The second half of an extended key counts as a key, so a caller polling before each read
    // does not miss it.
    if (gConsole.pendingScan) return true;
    PresentPage();
    return Backend().KeyAvailable();
}

unsigned char ReadKey() {
    if (gConsole.pendingScan) {
        gConsole.pendingScan = false;
        return gConsole.scan;
    }
    PresentPage();
    KeyEvent key = Backend().NextKey();
    // The scan code is held for the next call, so a caller that gets 0 has to read once more
    // before it can expect a new key.
    if (key.code == 0) {
        gConsole.pendingScan = true;
        gConsole.scan = key.scan;
    }
    return key.code;
}

void Sound(unsigned hertz) { Backend().Tone(hertz); }
void NoSound() { Backend().Silence(); }

void Delay(unsigned milliseconds) {
    PresentPage();
    Backend().Wait(milliseconds);
}

void SetCursorType(std::uint8_t start, std::uint8_t end) {
    // Only stored here; the new shape shows when the page is next presented.
    gConsole.cursorStart = start;
    gConsole.cursorEnd = end;
}

bool CursorVisible() {
    // Either test can hide the cursor: FFh has bit 5 set, and a start line above the end line
    // gives no shape. The underline, 12 to 13, passes both.
    return (gConsole.cursorStart & CursorOffBit) == 0 && gConsole.cursorStart <= gConsole.cursorEnd;
}

int CursorColumn() { return gConsole.column; }
int CursorRow() { return gConsole.row; }

}  // namespace platform
