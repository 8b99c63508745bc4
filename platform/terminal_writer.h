// Brings a terminal from what it shows to what the page holds: cursor
// moves, colours and characters for the cells that changed, then the cursor.
// A pure function of the page and of what was sent before, so it is tested
// without a terminal.
#pragma once

#include "platform/console.h"
#include "platform/console_backend.h"
#include "platform/cp437.h"
#include "platform/screen_text.h"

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
    void Invalidate() { valid_ = false; }
    // The terminal row of the page's cursor row (on a hidden row, the one
    // below it).
    int CursorRow(int pageRow) const;

private:
    void AppendCell(std::string& out, unsigned char c, bool& graphics) const;
    bool Reversed(unsigned char c) const { return !charset_->Utf8() && c == FullBlock; }
    void AppendCursor(std::string& out, const CursorState& cursor, bool moved);

    const ScreenCharset* charset_;
    int terminalRows_;
    bool valid_ = false;
    std::array<std::uint8_t, TextPageBytes> shown_{};
    CursorState shownCursor_{0, 0, false, false};
    bool cursorKnown_ = false;
};

// The SGR sequence for a PC attribute byte (BIOS colours have red and blue
// the other way round from ANSI's), optionally in reverse video.
std::string AttributeSgr(std::uint8_t attr, bool reverse = false);

}  // namespace platform
