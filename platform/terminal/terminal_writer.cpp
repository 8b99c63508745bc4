#include "platform/terminal/terminal_writer.h"

#include "platform/text/cp437.h"

namespace platform {

namespace {

namespace seq = sequences;

int AnsiColor(int bios) { return ((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2); }

// The page offset of a cell, both counted from 1.

// Unchanged cells up to this many are sent again rather than jumped over:
// a cursor move costs about as much.
constexpr int BridgedCells = 4;

}  // namespace

int TerminalRow(int pageRow, int terminalRows) {
    if (terminalRows >= ScreenRows) return pageRow;
    if (pageRow < LeastTerminalRows) return pageRow;
    return pageRow == ScreenRows ? LeastTerminalRows : 0;
}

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

void TerminalWriter::AppendCharacter(std::string& out, unsigned char c, bool& graphics) const {
    char letter = charset_->Utf8() ? 0 : DecGraphic(c);
    if ((letter != 0) != graphics) {
        graphics = letter != 0;
        out += graphics ? seq::GraphicsSet : seq::AsciiSet;
    }
    if (letter != 0) {
        out += letter;
    } else if (Reversed(c) || c == 0) {
        out += ' ';
    } else {
        out += charset_->InLine(c);
    }
}

TerminalWriter::Pen TerminalWriter::PenAtCursor() const {
    Pen pen;
    pen.style = shownStyle_;
    if (cursorKnown_) {
        pen.column = shownCursor_.column;
        pen.row = CursorRow(shownCursor_.row);
    }
    return pen;
}

bool TerminalWriter::Changed(const std::uint8_t* page, int at) const {
    return !valid_ || shown_[at] != page[at] || shown_[at + 1] != page[at + 1];
}

// A short run of unchanged cells between the pen and the next change is
// sent again when it needs no other colours: fewer bytes than a move.
bool TerminalWriter::WorthBridging(const std::uint8_t* page, int pageRow, const Pen& pen, int column) const {
    if (pen.row != TerminalRow(pageRow, terminalRows_) || pen.column >= column) return false;
    if (column - pen.column > BridgedCells) return false;
    for (int c = pen.column; c < column; ++c)
        if (StyleOf(&page[CellOffset(c, pageRow)]) != pen.style) return false;
    return true;
}

void TerminalWriter::AppendCellAt(std::string& out, const std::uint8_t* page, int pageRow, int column, Pen& pen) {
    int row = TerminalRow(pageRow, terminalRows_);
    if (pen.row != row || pen.column != column) {
        out += seq::CursorTo(column, row);
        pen.jumped = true;
    }
    const std::uint8_t* cell = &page[CellOffset(column, pageRow)];
    if (pen.style != StyleOf(cell)) {
        pen.style = StyleOf(cell);
        out += AttributeSgr(cell[1], Reversed(cell[0]));
    }
    AppendCharacter(out, cell[0], pen.graphics);
    shown_[CellOffset(column, pageRow)] = cell[0];
    shown_[CellOffset(column, pageRow) + 1] = cell[1];
    pen.row = row;
    pen.column = column + 1;
    if (pen.column > ScreenColumns) pen.row = 0;  // a pending wrap: place again
}

void TerminalWriter::DrawRow(std::string& out, const std::uint8_t* page, int pageRow, Pen& pen) {
    for (int c = 1; c <= ScreenColumns; ++c) {
        if (!Changed(page, CellOffset(c, pageRow))) continue;
        if (WorthBridging(page, pageRow, pen, c))
            for (int same = pen.column; same < c; ++same) AppendCellAt(out, page, pageRow, same, pen);
        AppendCellAt(out, page, pageRow, c, pen);
    }
}

std::string TerminalWriter::Update(const std::uint8_t* page, const CursorState& cursor) {
    std::string out;
    Pen pen = PenAtCursor();
    for (int r = 1; r <= ScreenRows; ++r)
        if (TerminalRow(r, terminalRows_) != 0) DrawRow(out, page, r, pen);
    valid_ = true;
    shownStyle_ = pen.style;
    if (pen.graphics) out += seq::AsciiSet;  // between updates the terminal is in ASCII
    AppendCursor(out, cursor, pen);
    return out;
}

void TerminalWriter::AppendCursor(std::string& out, const CursorState& cursor, const Pen& pen) {
    // Cells drawn from where the cursor stands move it as typing does; one
    // drawn elsewhere would show it flying over the screen, so it is hidden.
    if (pen.jumped && cursorKnown_ && shownCursor_.visible) {
        out.insert(0, seq::HideCursor);
        shownCursor_.visible = false;
    }
    int row = CursorRow(cursor.row);
    if (!cursorKnown_ || pen.row != row || pen.column != cursor.column) out += seq::CursorTo(cursor.column, row);
    if (!cursorKnown_ || cursor.underline != shownCursor_.underline)
        out += cursor.underline ? seq::UnderlineCursor : seq::BlockCursor;
    if (!cursorKnown_ || cursor.visible != shownCursor_.visible)
        out += cursor.visible ? seq::ShowCursor : seq::HideCursor;
    shownCursor_ = cursor;
    cursorKnown_ = true;
}

}  // namespace platform
