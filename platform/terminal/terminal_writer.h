// Brings a terminal from what it shows to what the page holds: cursor
// moves, colours and characters for the cells that changed, then the cursor.
// A pure function of the page and of what was sent before, so it is tested
// without a terminal.
#pragma once

#include "platform/console/console.h"
#include "platform/console/console_backend.h"
#include "platform/terminal/terminal_sequences.h"
#include "platform/text/box_chars.h"
#include "platform/text/cp437.h"
#include "platform/text/screen_text.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// The smallest terminal that shows the page.
constexpr int LeastTerminalColumns = 80;
constexpr int LeastTerminalRows = 24;

// The terminal row that shows a page row, 0 for none. A terminal of 25 rows
// or more shows every row where it is; one of 24 leaves out the page's row
// 24 (background in every screen of the installer) and shows row 25, the
// line of key help, on its last row.
int TerminalRow(int pageRow, int terminalRows);

class TerminalWriter {
public:
    // The characters go out as the charset shows them (it must outlive the
    // writer): UTF-8 as glyphs; any other set with its letters, the box
    // characters in DEC Special Graphics and the full block as a blank in
    // reverse video. The page is drawn for a terminal of that many rows.
    explicit TerminalWriter(const ScreenCharset& charset = Utf8Charset(), int terminalRows = ScreenRows)
        : charset_(&charset), terminalRows_(terminalRows) {}

    // The bytes to send. A blank cell is sent as a blank in its colours,
    // never as an erase, so every terminal paints it alike.
    std::string Update(const std::uint8_t* page, const CursorState& cursor);
    // The terminal's content is unknown: the next update sends every cell.
    void Invalidate() {
        valid_ = false;
        shownStyle_ = -1;
    }
    // The terminal row of the page's cursor row (on a hidden row, the one
    // below it).
    int CursorRow(int pageRow) const;

private:
    // Where the terminal's cursor stands (row 0: unknown) and the colours and
    // character set it writes in, as the bytes sent so far leave them.
    struct Pen {
        int column = 0, row = 0;
        int style = -1;         // an attribute, 100h added for reverse video; -1 unknown
        bool graphics = false;  // DEC Special Graphics selected
        bool jumped = false;    // the cursor was sent elsewhere to draw a cell
    };

    Pen PenAtCursor() const;
    bool Changed(const std::uint8_t* page, int at) const;
    void DrawRow(std::string& out, const std::uint8_t* page, int pageRow, Pen& pen);
    bool WorthBridging(const std::uint8_t* page, int pageRow, const Pen& pen, int column) const;
    void AppendCellAt(std::string& out, const std::uint8_t* page, int pageRow, int column, Pen& pen);
    void AppendCharacter(std::string& out, unsigned char c, bool& graphics) const;
    int StyleOf(const std::uint8_t* cell) const { return cell[1] | (Reversed(cell[0]) ? 0x100 : 0); }
    bool Reversed(unsigned char c) const { return !charset_->Utf8() && c == FullBlock; }
    void AppendCursor(std::string& out, const CursorState& cursor, const Pen& pen);

    const ScreenCharset* charset_;
    int terminalRows_;
    bool valid_ = false;
    std::array<std::uint8_t, TextPageBytes> shown_{};
    CursorState shownCursor_{0, 0, false, false};
    bool cursorKnown_ = false;
    int shownStyle_ = -1;
};

// The SGR sequence for a PC attribute byte (BIOS colours have red and blue
// the other way round from ANSI's), optionally in reverse video.
std::string AttributeSgr(std::uint8_t attr, bool reverse = false);

}  // namespace platform
