// The line editor: edits a field of one or more lines of EditBuffer in place
// on the screen, always inserting, with the typed characters filtered by
// class.
#include "platform/console.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

#include <algorithm>

namespace screen {

namespace {

// One edit: the call's parameters, the two sizes and the cursor.
struct Edit {
    std::int16_t Left, Top, Right, Bottom;
    bool Framed, UpperCase, AllowSpace, AllowPunct, NoLetters;
    std::uint8_t FieldWidth, FieldHeight;
    std::uint16_t CurLine, CurCol;
};

Edit E;

// A 24-line field has no buffer line after it: what moves up from there
// is an empty line, as a cleared buffer would give.
EditLine BeyondBuffer;

EditLine& Line(int n) {
    if (n >= 1 && n <= EditLines) return EditBuffer[n - 1];
    BeyondBuffer.clear();
    return BeyondBuffer;
}

int RowOf(int n) { return E.Top + n - 1; }

// Character k (from 1) of line n.
unsigned char CharAt(int n, int k) { return Line(n)[k - 1]; }

void PlaceCursor() { platform::GotoXY(E.Left + E.CurCol - 1, RowOf(E.CurLine)); }

void WriteFirst(const EditLine& line, std::size_t count) { platform::Write(line.view().substr(0, count)); }

// What of a line fits into the field: a line stored longer than the field
// (a value loaded from a file) never reaches the frame beside it.
std::size_t WriteInField(const EditLine& line) {
    std::size_t shown = std::min<std::size_t>(line.size(), E.FieldWidth);
    WriteFirst(line, shown);
    return shown;
}

void WriteSpaces(int count) {
    for (int i = 0; i < count; ++i) platform::WriteChar(' ');
}

bool IsPunctuation(unsigned char c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void RedrawField() {
    for (int r = E.Top; r <= E.Bottom; ++r) {
        int n = r - E.Top + 1;
        platform::GotoXY(E.Left, r);
        // Every cell: a line stored longer than the field filled the last one.
        WriteSpaces(E.FieldWidth);
        if (Line(n).empty()) continue;
        platform::GotoXY(E.Left, r);
        if (E.UpperCase) Line(n) = UpCaseStr(Line(n));
        WriteFirst(Line(n), E.FieldWidth);
    }
}

void InsertChar() {
    EditLine& line = Line(E.CurLine);
    if (line.size() == static_cast<std::size_t>(E.FieldWidth - 1)) return;
    if (E.CurCol == E.FieldWidth) return;
    line.insert(E.CurCol - 1u, EditKey);
    line.truncate(E.FieldWidth);
    platform::GotoXY(E.Left, RowOf(E.CurLine));
    platform::Write(line.view());
    ++E.CurCol;
}

void CursorLeft() {
    if (E.CurCol > 1) --E.CurCol;
}

void CursorRight() {
    if (E.CurCol < E.FieldWidth && E.CurCol <= Line(E.CurLine).size()) ++E.CurCol;
}

void CursorHome() { E.CurCol = 1; }

void CursorEnd() {
    std::size_t end = Line(E.CurLine).size() + 1;
    E.CurCol = static_cast<std::uint16_t>(end < E.FieldWidth ? end : E.FieldWidth);
}

void KeepCursorOnLine() {
    std::size_t length = Line(E.CurLine).size();
    if (length < E.CurCol) E.CurCol = static_cast<std::uint16_t>(length + 1);
}

void LineUp() {
    if (E.CurLine > 1) {
        --E.CurLine;
        KeepCursorOnLine();
        return;
    }
    EditState = StateLeftField;
    HitTop = true;
}

void LineDown() {
    if (E.CurLine < E.FieldHeight) {
        ++E.CurLine;
        KeepCursorOnLine();
        return;
    }
    EditState = StateLeftField;
    HitBottom = true;
}

void WordRight() {
    std::size_t length = Line(E.CurLine).size();
    if (E.CurCol == length && E.CurLine != E.FieldHeight) {
        E.CurCol = 1;
        LineDown();
        return;
    }
    if (E.CurCol == E.FieldWidth) return;
    while (E.CurCol < length) {
        ++E.CurCol;
        if (CharAt(E.CurLine, E.CurCol - 1) == ' ' && CharAt(E.CurLine, E.CurCol) != ' ') break;
    }
}

void WordLeft() {
    if (E.CurCol == 1 && E.CurLine != 1) {
        LineUp();
        E.CurCol = static_cast<std::uint16_t>(Line(E.CurLine).size() + 1);
    }
    if (E.CurCol == 1) return;
    do {
        --E.CurCol;
    } while (!(E.CurCol == 1 || (CharAt(E.CurLine, E.CurCol - 1) == ' ' && CharAt(E.CurLine, E.CurCol) != ' ')));
}

void DeleteChar() {
    EditLine& line = Line(E.CurLine);
    if (line.empty()) return;
    bool deleted = E.CurCol <= line.size();
    if (deleted) line.erase(E.CurCol - 1u);
    platform::GotoXY(E.Left, RowOf(E.CurLine));
    std::size_t shown = WriteInField(line);
    // The space erases the former last character where it stood in the
    // field; in the last column behind the line nothing was deleted.
    if (shown < E.FieldWidth && (E.CurCol != E.FieldWidth || deleted)) platform::WriteChar(' ');
}

void BackSpace() {
    if (E.CurCol >= 2) {
        --E.CurCol;
        DeleteChar();
        return;
    }
    if (E.CurLine <= 1) return;
    // Column 1 of a lower line: join it to the line above.
    std::uint16_t newCol = static_cast<std::uint16_t>(Line(E.CurLine - 1).size() + 1);
    Line(E.CurLine - 1) += Line(E.CurLine);
    for (int n = E.CurLine; n <= E.FieldHeight; ++n) Line(n) = EditLine(Line(n + 1));
    --E.CurLine;
    RedrawField();
    E.CurCol = newCol;
}

void DeleteToEnd() {
    EditLine& line = Line(E.CurLine);
    for (std::size_t k = E.CurCol; k <= line.size() && k <= E.FieldWidth; ++k) {
        platform::GotoXY(E.Left + static_cast<int>(k) - 1, RowOf(E.CurLine));
        platform::WriteChar(' ');
    }
    line.truncate(E.CurCol - 1u);
}

void DeleteLine() {
    for (int n = E.CurLine; n <= E.FieldHeight; ++n) Line(n) = EditLine(Line(n + 1));
    for (int n = E.CurLine; n <= E.FieldHeight; ++n) {
        platform::GotoXY(E.Left, RowOf(n));
        WriteSpaces(E.FieldWidth);  // the last cell too, or a full line stays in it
        platform::GotoXY(E.Left, RowOf(n));
        WriteInField(Line(n));
    }
    E.CurCol = 1;
}

void SplitLine() {
    if (E.CurLine >= E.FieldHeight) {
        EditState = StateLeftField;
        return;
    }
    for (int n = E.FieldHeight; n >= E.CurLine + 2; --n) Line(n) = EditLine(Line(n - 1));
    EditLine& line = Line(E.CurLine);
    std::size_t cut = E.CurCol - 1u;
    Line(E.CurLine + 1) = cut < line.size() ? line.view().substr(cut) : std::string_view();
    line.truncate(cut);
    RedrawField();
    ++E.CurLine;
    E.CurCol = 1;
}

void HandleExtendedKey() {
    switch (EditState) {
    case 71: CursorHome(); break;
    case 72: LineUp(); break;
    case 75: CursorLeft(); break;
    case 77: CursorRight(); break;
    case 79: CursorEnd(); break;
    case 80: LineDown(); break;
    case 83: DeleteChar(); break;
    case 115: WordLeft(); break;
    case 116: WordRight(); break;
    case 117: DeleteToEnd(); break;
    default: Beep(); break;
    }
}

void HandleOtherChar() {
    if (E.AllowSpace && EditKey == ' ') InsertChar();
    else if (EditKey >= '0' && EditKey <= '9') InsertChar();
    else if (E.AllowPunct && IsPunctuation(EditKey)) InsertChar();
}

void HandleKey() {
    if (EditState == StateF10 || EditState == StateF5) return;
    if (E.UpperCase && EditKey >= 'a' && EditKey <= 'z') EditKey = static_cast<unsigned char>(EditKey - 32);
    if (IsLetter(EditKey)) {
        if (!E.NoLetters) InsertChar();
    } else if (EditKey == 8) {
        BackSpace();
    } else if (EditKey == 0) {
        HandleExtendedKey();
    } else if (EditKey == 25) {
        DeleteLine();
    } else if (EditKey == 13) {
        SplitLine();
    } else {
        HandleOtherChar();
    }
    PlaceCursor();
}

}  // namespace

void EditField(std::int16_t Left, std::int16_t Top, std::int16_t Right, std::int16_t Bottom, bool Framed,
               bool UpperCase, bool AllowSpace, bool AllowPunct, bool NoLetters) {
    E = Edit{Left, Top, Right, Bottom, Framed, UpperCase, AllowSpace, AllowPunct, NoLetters,
             static_cast<std::uint8_t>(Right - Left + 1), static_cast<std::uint8_t>(Bottom - Top + 1), 1, 1};
    if (Framed && (Left < 2 || Top < 2 || Right > 79 || Bottom > 23)) return;
    if (Framed)
        DrawDoubleBox(static_cast<std::uint8_t>(Left - 1), static_cast<std::uint8_t>(Top - 1),
                      static_cast<std::uint8_t>(Right + 1), static_cast<std::uint8_t>(Bottom + 1));
    for (int n = 1; n <= E.FieldHeight; ++n) {
        if (Line(n).empty()) break;
        platform::GotoXY(Left, RowOf(n));
        if (UpperCase) Line(n) = UpCaseStr(Line(n));
        WriteFirst(Line(n), E.FieldWidth);
    }
    platform::GotoXY(Left, Top);
    EditState = StateDisplayed;
    HitTop = false;
    HitBottom = false;
    if (DisplayOnly) return;
    while (EditState != StateLeftField && EditState != StateF10 && EditState != StateF5) {
        while (!platform::KeyPressed()) {
        }
        EditKey = platform::ReadKey();
        if (EditKey == 0) EditState = platform::ReadKey();
        if (EditState == StateF1) return;
        HandleKey();
    }
}

}  // namespace screen
