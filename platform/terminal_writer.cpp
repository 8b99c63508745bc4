#include "platform/terminal_writer.h"

#include "platform/cp437.h"

namespace platform {

namespace {

int AnsiColor(int bios) { return ((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2); }

void AppendMove(std::string& out, int column, int row) {
    out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

int TerminalRow(int pageRow, int terminalRows) {
    if (terminalRows >= ScreenRows) return pageRow;
    if (pageRow < LeastTerminalRows) return pageRow;
    return pageRow == ScreenRows ? LeastTerminalRows : 0;
}

std::string AttributeSgr(std::uint8_t attr) {
    int foreground = attr & 0x0F, background = (attr >> 4) & 0x07;
    int fg = (foreground & 8 ? 90 : 30) + AnsiColor(foreground & 7);
    int bg = 40 + AnsiColor(background);
    return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

int TerminalWriter::CursorRow(int pageRow) const {
    int row = TerminalRow(pageRow, terminalRows_);
    return row != 0 ? row : TerminalRow(pageRow + 1, terminalRows_);
}

void TerminalWriter::AppendCell(std::string& out, unsigned char c) const {
    if (utf8_) {
        AppendUtf8(out, Cp437ToUnicode(c));
        return;
    }
    // Elsewhere the byte goes out as it is, but a control code would act on
    // the terminal: it shows as a blank.
    out += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
}

std::string TerminalWriter::Update(const std::uint8_t* page, const CursorState& cursor) {
    std::string out;
    int attr = -1;  // the colours last sent in this update
    int column = 0, row = 0;  // where the terminal's cursor stands; 0 unknown
    for (int r = 1; r <= ScreenRows; ++r) {
        int shownRow = TerminalRow(r, terminalRows_);
        if (shownRow == 0) continue;
        for (int c = 1; c <= ScreenColumns; ++c) {
            int at = ((r - 1) * ScreenColumns + (c - 1)) * 2;
            if (valid_ && shown_[at] == page[at] && shown_[at + 1] == page[at + 1]) continue;
            if (row != shownRow || column != c) AppendMove(out, c, shownRow);
            if (attr != page[at + 1]) {
                attr = page[at + 1];
                out += AttributeSgr(page[at + 1]);
            }
            AppendCell(out, page[at]);
            shown_[at] = page[at];
            shown_[at + 1] = page[at + 1];
            row = shownRow;
            column = c + 1;
            if (column > ScreenColumns) row = 0;  // a pending wrap: place again
        }
    }
    valid_ = true;
    bool moved = !out.empty();
    if (moved) {
        out += "\x1b[0m";
        // No cursor flying over the screen while the cells are drawn.
        if (cursorKnown_ && shownCursor_.visible) {
            out.insert(0, "\x1b[?25l");
            shownCursor_.visible = false;
        }
    }
    if (!cursorKnown_ || moved || cursor.column != shownCursor_.column || cursor.row != shownCursor_.row)
        AppendMove(out, cursor.column, CursorRow(cursor.row));
    if (!cursorKnown_ || cursor.underline != shownCursor_.underline)
        out += cursor.underline ? "\x1b[4 q" : "\x1b[2 q";
    if (!cursorKnown_ || cursor.visible != shownCursor_.visible) out += cursor.visible ? "\x1b[?25h" : "\x1b[?25l";
    shownCursor_ = cursor;
    cursorKnown_ = true;
    return out;
}

}  // namespace platform
