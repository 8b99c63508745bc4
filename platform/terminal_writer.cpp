/*
 * Works out the bytes that bring the terminal in line with the page. Update compares each visible
 * cell with the copy in shown_, sends moves, colours and characters for those that differ, and
 * leaves the cursor to AppendCursor. Both record the new state as shown while they build the
 * string, so the caller must send every returned string whole and in order, or call Invalidate
 * when the screen's content is lost.
 */
#include "platform/terminal_writer.h"

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr const char* kGraphicsSet = "\x1b(0";  // DEC Special Graphics into G0
constexpr const char* kAsciiSet = "\x1b(B";

// Swaps bits 0 and 2 and keeps bit 1: blue goes from 1 to 4, red from 4 to 1, and green stays 2.
int AnsiColor(int bios) { return ((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2); }

void AppendMove(std::string& out, int column, int row) {
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

// With 24 rows, page rows 1-23 stay in place, 24 gives 0 and 25 gives 24.
int TerminalRow(int pageRow, int terminalRows) {
    if (terminalRows >= ScreenRows) return pageRow;
    if (pageRow < LeastTerminalRows) return pageRow;
    return pageRow == ScreenRows ? LeastTerminalRows : 0;
}

// The leading 0 clears earlier attributes, so reverse video does not carry over. Bright
// foregrounds use 90-97, and the attribute's top bit is ignored. Example: 1Fh has foreground 15
// and background 1, which gives "0;97;44".
std::string AttributeSgr(std::uint8_t attr, bool reverse) {
    int foreground = attr & 0x0F, background = (attr >> 4) & 0x07;
    int fg = (foreground & 8 ? 90 : 30) + AnsiColor(foreground & 7);
    int bg = 40 + AnsiColor(background);
    return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + (reverse ? ";7m" : "m");
}

int TerminalWriter::CursorRow(int pageRow) const {
    int row = TerminalRow(pageRow, terminalRows_);
    return row != 0 ? row : TerminalRow(pageRow + 1, terminalRows_);
}

void TerminalWriter::AppendCell(std::string& out, unsigned char c, bool& graphics) const {
    char letter = charset_->Utf8() ? 0 : DecGraphic(c);
    // The character set is switched only when it differs from the previous cell's, so a run of box
    // characters costs one switch. The caller keeps the flag from cell to cell.
    if ((letter != 0) != graphics) {
        graphics = letter != 0;
        out += graphics ? kGraphicsSet : kAsciiSet;
    }
    if (letter != 0) {
        out += letter;
    } else if (Reversed(c) || c == 0) {
        out += ' ';
    } else if (!charset_->Utf8() && (c == '\r' || c == '\n')) {
        out += '?';  // on a page they are characters, never line ends
    } else {
        out += charset_->Character(c);
    }
}

std::string TerminalWriter::Update(const std::uint8_t* page, const CursorState& cursor) {
    std::string out;
    // No cell's style equals -1, so the first cell sent always brings its colours; AppendCursor
    // resets them at the end of an update that drew cells.
    int style = -1;  // the colours last sent in this update, 100h for reverse
    int column = 0, row = 0;  // where the terminal's cursor stands; 0 unknown
    bool graphics = false;  // DEC Special Graphics selected
    for (int r = 1; r <= ScreenRows; ++r) {
        int shownRow = TerminalRow(r, terminalRows_);
        if (shownRow == 0) continue;
        for (int c = 1; c <= ScreenColumns; ++c) {
            // Each cell takes two bytes, character then attribute. With 80 columns, row 2, column
            // 3 is at (80 + 2) * 2 = 164.
            int at = ((r - 1) * ScreenColumns + (c - 1)) * 2;
            if (valid_ && shown_[at] == page[at] && shown_[at + 1] == page[at + 1]) continue;
            // Writing a character moves the cursor one column on, so neighbouring changed cells
            // need no move between them.
            if (row != shownRow || column != c) AppendMove(out, c, shownRow);
            bool reverse = Reversed(page[at]);
            if (style != (page[at + 1] | (reverse ? 0x100 : 0))) {
                style = page[at + 1] | (reverse ? 0x100 : 0);
                out += AttributeSgr(page[at + 1], reverse);
            }
            AppendCell(out, page[at], graphics);
            shown_[at] = page[at];
            shown_[at + 1] = page[at + 1];
            row = shownRow;
            column = c + 1;
            if (column > ScreenColumns) row = 0;  // a pending wrap: place again
        }
    }
    valid_ = true;
    if (graphics) out += kAsciiSet;  // between updates the terminal is in ASCII
    // The string is still empty here exactly when no cell was sent.
    AppendCursor(out, cursor, !out.empty());
    return out;
}

void TerminalWriter::AppendCursor(std::string& out, const CursorState& cursor, bool moved) {
    if (moved) {
        out += "\x1b[0m";
        // No cursor flying over the screen while the cells are drawn.
        if (cursorKnown_ && shownCursor_.visible) {
            // Hiding has to come before the cells, hence the insertion at the front. Recording the
            // cursor as hidden makes the visibility test below show it again if it is wanted.
            out.insert(0, "\x1b[?25l");
            shownCursor_.visible = false;
        }
    }
    // After drawing, the terminal's cursor stands behind the last cell sent, so it is placed again
    // even if the page's cursor has not moved.
    if (!cursorKnown_ || moved || cursor.column != shownCursor_.column || cursor.row != shownCursor_.row)
        AppendMove(out, cursor.column, CursorRow(cursor.row));
    if (!cursorKnown_ || cursor.underline != shownCursor_.underline)
        out += cursor.underline ? "\x1b[4 q" : "\x1b[2 q";
    if (!cursorKnown_ || cursor.visible != shownCursor_.visible) out += cursor.visible ? "\x1b[?25h" : "\x1b[?25l";
    shownCursor_ = cursor;
    cursorKnown_ = true;
}

}  // namespace platform
