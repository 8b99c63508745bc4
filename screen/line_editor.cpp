// The line editor: edits a field of one or more lines of EditBuffer in place
// on the screen, always inserting, with the typed characters filtered by
// class. A line stored longer than the field (a value loaded from a file)
// is edited whole: the field shows the part of it around the cursor.
#include "platform/console/console.h"
#include "platform/console/dos_keys.h"
#include "screen/screen.h"
#include "screen/screen_internal.h"

#include <algorithm>
#include <string_view>

namespace screen {

namespace {

// The field being edited: the call's parameters, the two sizes and the
// cursor. CurCol counts characters of the line; ShownFrom of them lie
// before the field's first column, in line ShownLine only.
struct FieldEdit {
    std::int16_t Left, Top, Right, Bottom;
    bool Framed, UpperCase, AllowSpace, AllowPunct, NoLetters;
    std::uint8_t FieldWidth, FieldHeight;
    std::uint16_t CurLine, CurCol;
    std::uint16_t ShownLine, ShownFrom;
};

// Shared by all the helpers below and filled anew by each EditField call, so only one edit can be
// under way at a time.
FieldEdit Field;

// A 24-line field has no buffer line after it: what moves up from there
// is an empty line, as a cleared buffer would give.
EditLine BeyondBuffer;

// A number outside 1 to 24 gets the one spare line, emptied on each such call, so the loops that
// read line n + 1 need no check of their own.
EditLine& Line(int n) {
    if (n >= 1 && n <= EditLines) return EditBuffer[n - 1];
    BeyondBuffer.clear();
    return BeyondBuffer;
}

int RowOf(int n) { return Field.Top + n - 1; }

// Character k (from 1) of line n.
unsigned char CharAt(int n, int k) { return Line(n)[k - 1]; }

void PlaceCursor() { platform::GotoXY(Field.Left + Field.CurCol - Field.ShownFrom - 1, RowOf(Field.CurLine)); }

// A count beyond the end of the line is cut by substr, so callers may pass the field width for a
// short line.
void WriteFirst(const EditLine& line, std::size_t count) { platform::Write(line.view().substr(0, count)); }

// What of a line fits into the field from its character from + 1 on: a
// line stored longer than the field never reaches the frame beside it.
std::size_t WriteInField(const EditLine& line, std::size_t from = 0) {
    std::string_view rest = from < line.size() ? line.view().substr(from) : std::string_view();
    std::size_t shown = std::min<std::size_t>(rest.size(), Field.FieldWidth);
    platform::Write(rest.substr(0, shown));
    return shown;
}

void WriteSpaces(int count) {
    for (int i = 0; i < count; ++i) platform::WriteChar(' ');
}

// Every cell of line n's row, the line shown from its character from + 1.
void ShowLine(int n, std::size_t from) {
    platform::GotoXY(Field.Left, RowOf(n));
    WriteSpaces(Field.FieldWidth - static_cast<int>(WriteInField(Line(n), from)));
}

// How many characters of the current line go before the field so that the
// cursor's cell is in it: as few more or fewer than before as will do, and
// no cell left empty at the right while characters are hidden at the left.
std::size_t FirstShown(std::size_t from) {
    std::size_t column = Field.CurCol, width = Field.FieldWidth;
    std::size_t behindText = Line(Field.CurLine).size() + 1;
    if (column > from + width) from = column - width;
    if (column <= from) from = column - 1;
    if (behindText < from + width) from = behindText > width ? behindText - width : 0;
    return from;
}

// After each key: a line that fits the field stays shown from its start,
// byte for byte as before; a longer one moves in the field with the cursor,
// and shows from its start again when the cursor leaves it.
void ShowAroundCursor() {
    if (Field.ShownLine != Field.CurLine) {
        if (Field.ShownFrom != 0) ShowLine(Field.ShownLine, 0);
        Field.ShownLine = Field.CurLine;
        Field.ShownFrom = 0;
    }
    std::size_t from = FirstShown(Field.ShownFrom);
    if (from == 0 && Field.ShownFrom == 0) return;
    Field.ShownFrom = static_cast<std::uint16_t>(from);
    ShowLine(Field.CurLine, from);
}

// The four ASCII ranges around the digits and letters. The blank (32) is not among them, because
// AllowSpace governs it separately.
bool IsPunctuation(unsigned char c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// ASCII letters only: an accented letter of a code page is not one and falls through to
// HandleOtherChar.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Blanks each row before writing it, so that a line that became shorter or empty leaves no old
// characters behind. It moves the screen cursor, which HandleKey puts back through PlaceCursor.
void RedrawField() {
    for (int r = Field.Top; r <= Field.Bottom; ++r) {
        int n = r - Field.Top + 1;
        platform::GotoXY(Field.Left, r);
        // Every cell: a line stored longer than the field filled the last one.
        WriteSpaces(Field.FieldWidth);
        if (Line(n).empty()) continue;
        platform::GotoXY(Field.Left, r);
        // Changes the stored line as well as what is shown.
        if (Field.UpperCase) Line(n) = UpCaseStr(Line(n));
        WriteFirst(Line(n), Field.FieldWidth);
    }
}

// A line that fits the field takes characters until it fills the field
// but its last column, silently refusing more; a line stored longer takes
// them until it holds its 80, and refuses more with the tone, since a
// character pushed off its end would be lost.
void InsertChar() {
    EditLine& line = Line(Field.CurLine);
    if (line.size() == static_cast<std::size_t>(Field.FieldWidth - 1)) return;
    if (line.size() == EditLine::Capacity) {
        Beep();
        return;
    }
    line.insert(Field.CurCol - 1u, EditKey);
    platform::GotoXY(Field.Left, RowOf(Field.CurLine));
    WriteInField(line, Field.ShownFrom);
    ++Field.CurCol;
}

void CursorLeft() {
    if (Field.CurCol > 1) --Field.CurCol;
}

// The cursor keys stop one column behind the line's last character: in a
// line that fits the field, at the field's last column at most.
void CursorRight() {
    if (Field.CurCol <= Line(Field.CurLine).size()) ++Field.CurCol;
}

void CursorHome() { Field.CurCol = 1; }

void CursorEnd() { Field.CurCol = static_cast<std::uint16_t>(Line(Field.CurLine).size() + 1); }

// After a change of line the column is kept where the new line is long enough. Otherwise the
// cursor goes just behind its text, or to column 1 of an empty line.
void KeepCursorOnLine() {
    std::size_t length = Line(Field.CurLine).size();
    if (length < Field.CurCol) Field.CurCol = static_cast<std::uint16_t>(length + 1);
}

void LineUp() {
    if (Field.CurLine > 1) {
        --Field.CurLine;
        KeepCursorOnLine();
        return;
    }
    // Moving up from the first line ends the edit loop, and HitTop tells the caller which way the
    // field was left.
    EditState = StateLeftField;
    HitTop = true;
}

void LineDown() {
    if (Field.CurLine < Field.FieldHeight) {
        ++Field.CurLine;
        KeepCursorOnLine();
        return;
    }
    EditState = StateLeftField;
    HitBottom = true;
}

void WordRight() {
    std::size_t length = Line(Field.CurLine).size();
    if (Field.CurCol == length && Field.CurLine != Field.FieldHeight) {
        Field.CurCol = 1;
        LineDown();
        return;
    }
    while (Field.CurCol < length) {
        ++Field.CurCol;
        if (CharAt(Field.CurLine, Field.CurCol - 1) == ' ' && CharAt(Field.CurLine, Field.CurCol) != ' ') break;
    }
}

// From column 1 of a lower line the search goes on from behind the text of the line above; if that
// line is empty, the cursor stays in its column 1.
void WordLeft() {
    if (Field.CurCol == 1 && Field.CurLine != 1) {
        LineUp();
        Field.CurCol = static_cast<std::uint16_t>(Line(Field.CurLine).size() + 1);
    }
    if (Field.CurCol == 1) return;
    // Steps at least once, so a cursor already at the start of a word reaches the one before: in
    // "one two" column 8 leads to 5, then 5 to 1. Column 1 is tested first, which keeps CharAt
    // from being asked for character 0.
    do {
        --Field.CurCol;
    } while (!(Field.CurCol == 1 ||
               (CharAt(Field.CurLine, Field.CurCol - 1) == ' ' && CharAt(Field.CurLine, Field.CurCol) != ' ')));
}

void DeleteChar() {
    EditLine& line = Line(Field.CurLine);
    if (line.empty()) return;
    bool deleted = Field.CurCol <= line.size();
    if (deleted) line.erase(Field.CurCol - 1u);
    platform::GotoXY(Field.Left, RowOf(Field.CurLine));
    std::size_t shown = WriteInField(line, Field.ShownFrom);
    // The space erases the former last character where it stood in the
    // field; in the last column behind the line nothing was deleted.
    bool inLastColumn = Field.CurCol - Field.ShownFrom == Field.FieldWidth;
    if (shown < Field.FieldWidth && (!inLastColumn || deleted)) platform::WriteChar(' ');
}

void BackSpace() {
    if (Field.CurCol >= 2) {
        // Within a line this is a step to the left followed by a delete at the new place.
        --Field.CurCol;
        DeleteChar();
        return;
    }
    if (Field.CurLine <= 1) return;
    // Column 1 of a lower line: join it to the line above.
    std::uint16_t newCol = static_cast<std::uint16_t>(Line(Field.CurLine - 1).size() + 1);
    Line(Field.CurLine - 1) += Line(Field.CurLine);
    // Closes the gap from the top down, so each line is read before it is overwritten. The last
    // line of the field takes the buffer line that follows it.
    for (int n = Field.CurLine; n <= Field.FieldHeight; ++n) Line(n) = EditLine(Line(n + 1));
    --Field.CurLine;
    RedrawField();
    Field.CurCol = newCol;
}

void DeleteToEnd() {
    EditLine& line = Line(Field.CurLine);
    std::size_t lastShown = static_cast<std::size_t>(Field.ShownFrom) + Field.FieldWidth;
    for (std::size_t k = Field.CurCol; k <= line.size() && k <= lastShown; ++k) {
        platform::GotoXY(Field.Left + static_cast<int>(k - Field.ShownFrom) - 1, RowOf(Field.CurLine));
        platform::WriteChar(' ');
    }
    line.truncate(Field.CurCol - 1u);
}

void DeleteLine() {
    for (int n = Field.CurLine; n <= Field.FieldHeight; ++n) Line(n) = EditLine(Line(n + 1));
    for (int n = Field.CurLine; n <= Field.FieldHeight; ++n) {
        platform::GotoXY(Field.Left, RowOf(n));
        WriteSpaces(Field.FieldWidth);  // the last cell too, or a full line stays in it
        platform::GotoXY(Field.Left, RowOf(n));
        WriteInField(Line(n));
    }
    Field.CurCol = 1;
}

void SplitLine() {
    // Enter on the last line ends the edit with neither HitTop nor HitBottom set, unlike the arrow
    // keys. In a field of one line, every Enter does so.
    if (Field.CurLine >= Field.FieldHeight) {
        EditState = StateLeftField;
        return;
    }
    // Runs from the bottom up, or one line would be copied over all the lower ones. What stood in
    // the last line of the field is lost.
    for (int n = Field.FieldHeight; n >= Field.CurLine + 2; --n) Line(n) = EditLine(Line(n - 1));
    EditLine& line = Line(Field.CurLine);
    std::size_t cut = Field.CurCol - 1u;
    // With "hello world" and the cursor in column 6, cut is 5: "hello" stays and " world" goes to
    // the new line. The tail must be copied before the truncate removes it.
    Line(Field.CurLine + 1) = cut < line.size() ? line.view().substr(cut) : std::string_view();
    line.truncate(cut);
    RedrawField();
    ++Field.CurLine;
    Field.CurCol = 1;
}

void HandleExtendedKey() {
    // For an extended key, EditField has put the scan code into EditState, while EditKey is 0.
    switch (EditState) {
    case platform::ScanHome: CursorHome(); break;
    case platform::ScanUp: LineUp(); break;
    case platform::ScanLeft: CursorLeft(); break;
    case platform::ScanRight: CursorRight(); break;
    case platform::ScanEnd: CursorEnd(); break;
    case platform::ScanDown: LineDown(); break;
    case platform::ScanDel: DeleteChar(); break;
    case platform::ScanCtrlLeft: WordLeft(); break;
    case platform::ScanCtrlRight: WordRight(); break;
    case platform::ScanCtrlEnd: DeleteToEnd(); break;
    default: Beep(); break;
    }
}

// Digits are accepted whatever the flags say. A character that no rule admits is ignored without a
// beep.
void HandleOtherChar() {
    if (Field.AllowSpace && EditKey == ' ') InsertChar();
    else if (EditKey >= '0' && EditKey <= '9') InsertChar();
    else if (Field.AllowPunct && IsPunctuation(EditKey)) InsertChar();
}

void HandleKey() {
    if (EditState == StateF10 || EditState == StateF5) return;
    if (Field.UpperCase) EditKey = platform::AsciiUpper(EditKey);
    if (IsLetter(EditKey)) {
        if (!Field.NoLetters) InsertChar();
    } else if (EditKey == platform::KeyBackspace.code) {
        BackSpace();
    } else if (EditKey == 0) {
        HandleExtendedKey();
    } else if (EditKey == platform::KeyCtrlY.code) {
        DeleteLine();
    } else if (EditKey == platform::KeyEnter.code) {
        SplitLine();
    } else {
        HandleOtherChar();
    }
    ShowAroundCursor();
    PlaceCursor();
}

}  // namespace

void EditField(std::int16_t Left, std::int16_t Top, std::int16_t Right, std::int16_t Bottom, bool Framed,
               bool UpperCase, bool AllowSpace, bool AllowPunct, bool NoLetters) {
    Field = FieldEdit{Left,
                      Top,
                      Right,
                      Bottom,
                      Framed,
                      UpperCase,
                      AllowSpace,
                      AllowPunct,
                      NoLetters,
                      static_cast<std::uint8_t>(Right - Left + 1),
                      static_cast<std::uint8_t>(Bottom - Top + 1),
                      1,
                      1,
                      1,
                      0};
    if (Framed && (Left < 2 || Top < 2 || Right > 79 || Bottom > 23)) return;
    if (Framed)
        DrawDoubleBox(static_cast<std::uint8_t>(Left - 1), static_cast<std::uint8_t>(Top - 1),
                      static_cast<std::uint8_t>(Right + 1), static_cast<std::uint8_t>(Bottom + 1));
    for (int n = 1; n <= Field.FieldHeight; ++n) {
        if (Line(n).empty()) break;
        platform::GotoXY(Left, RowOf(n));
        if (UpperCase) Line(n) = UpCaseStr(Line(n));
        WriteFirst(Line(n), Field.FieldWidth);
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
