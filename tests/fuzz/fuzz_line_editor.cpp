// Any key bytes from a terminal typed into the line editor, over fields of
// every size and stored lines of every length up to the 80-character line:
// the cursor stays in the field, nothing is drawn outside it, a movement
// changes no text and a typed character is inserted whole or refused.
//
// The first bytes shape the field: its width, height, flags and place, and
// the lengths of its stored lines; the rest are the terminal's key bytes.
#include "platform/console/console.h"
#include "platform/console/dos_keys.h"
#include "platform/terminal/terminal_keys.h"
#include "screen/screen.h"
#include "tests/support/scripted_console.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A cell that no key can type (typed codes above 127 are never taken) and
// no stored line holds: it marks the screen around the field.
constexpr unsigned char Mark = 0xB0;
constexpr std::size_t HeaderBytes = 7;

struct FuzzField {
    int left, top, right, bottom;
    bool upperCase, allowSpace, allowPunct, noLetters;
};

FuzzField FieldFrom(const std::uint8_t* header) {
    int width = 1 + header[0] % 80;
    // Mostly one line, as the installer edits; sometimes up to all 24.
    int height = header[1] < 128 ? 1 : 1 + header[1] % 24;
    int left = 1 + header[3] % (81 - width);
    int top = 1 + header[4] % (25 - height);
    std::uint8_t flags = header[2];
    return FuzzField{left,
                     top,
                     left + width - 1,
                     top + height - 1,
                     (flags & 1) != 0,
                     (flags & 2) != 0,
                     (flags & 4) != 0,
                     (flags & 8) != 0};
}

// Words, digits and punctuation, so that the word keys find words.
std::string StoredLine(int n, std::size_t length) {
    static constexpr std::string_view words = "quillox fd/in 12 ABC:de f  ghij-K ";
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += words[(i + 7 * n) % words.size()];
    return line;
}

void Fail(const char* what) {
    std::fprintf(stderr, "line editor: %s\n", what);
    std::abort();
}

bool InField(const FuzzField& f, int column, int row) {
    return column >= f.left && column <= f.right && row >= f.top && row <= f.bottom;
}

void MarkAroundTheField(const FuzzField& f) {
    platform::Window(1, 1, 80, 25);
    platform::ClrScr();
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            if (!InField(f, column, row) && !(row == 25 && column == 80)) {
                platform::GotoXY(column, row);
                platform::WriteChar(Mark);
            }
}

void RequireMarksKept(const FuzzField& f) {
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            if (!InField(f, column, row) && !(row == 25 && column == 80) &&
                testing_support::ScriptedConsole::CharAt(column, row) != Mark)
                Fail("a cell outside the field was written");
}

std::vector<std::string> FieldLines(const FuzzField& f, bool upper) {
    std::vector<std::string> lines;
    for (int n = 0; n <= f.bottom - f.top; ++n)
        lines.push_back((upper ? screen::UpCaseStr(screen::EditBuffer[n]) : screen::EditBuffer[n]).str());
    return lines;
}

// What a key may do to the text of the field.
enum class Effect { None, InsertOne, Any };

Effect EffectOf(const platform::KeyEvent& key) {
    if (key.code == 0)
        return key.scan == platform::ScanDel || key.scan == platform::ScanCtrlEnd ? Effect::Any : Effect::None;
    if (key.code == 8 || key.code == 13 || key.code == 25) return Effect::Any;
    return key.code >= 32 && key.code <= 126 ? Effect::InsertOne : Effect::None;
}

// after is before with one character inserted somewhere.
bool OneInserted(const std::string& before, const std::string& after) {
    if (after.size() != before.size() + 1) return false;
    std::size_t at = 0;
    while (at < before.size() && before[at] == after[at]) ++at;
    return after.compare(at + 1, std::string::npos, before, at) == 0;
}

void RequireEffect(Effect effect, const std::vector<std::string>& before, const std::vector<std::string>& after) {
    if (effect == Effect::Any) return;
    int changed = 0;
    for (std::size_t n = 0; n < before.size(); ++n) {
        if (before[n] == after[n]) continue;
        if (effect == Effect::None) Fail("a key that edits nothing changed the text");
        if (!OneInserted(before[n], after[n])) Fail("a typed character was not inserted whole");
        ++changed;
    }
    if (changed > 1) Fail("a typed character changed two lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HeaderBytes) return 0;
    const FuzzField f = FieldFrom(data);
    std::vector<platform::KeyEvent> keys;
    std::string_view bytes(reinterpret_cast<const char*>(data + HeaderBytes), size - HeaderBytes);
    platform::ParseTerminalKeys(bytes, true, keys);

    testing_support::ScriptedConsole console;
    MarkAroundTheField(f);
    screen::ClearEditBuffer();
    screen::EditBuffer[0] = StoredLine(0, data[5] % 81);
    for (int n = 1; n <= f.bottom - f.top; ++n) screen::EditBuffer[n] = StoredLine(n, data[6] % 81);
    for (const platform::KeyEvent& key : keys) console.Press(key);
    console.Press(platform::Extended(platform::ScanF10));

    // Before each key: the last one kept the cursor in the field and did to
    // the text only what it may.
    std::size_t handed = 0;
    std::vector<std::string> lines;
    auto checkCursor = [&] {
        int column = platform::CursorColumn(), row = platform::CursorRow();
        if (!InField(f, column, row)) Fail("the cursor left the field");
        // At most one cell behind the line's last character, however far
        // the field shows into the line.
        if (static_cast<std::size_t>(column - f.left) > screen::EditBuffer[row - f.top].size())
            Fail("the cursor stands beyond the text");
    };
    console.beforeKey = [&] {
        checkCursor();
        std::vector<std::string> now = FieldLines(f, f.upperCase);
        if (handed > 0) RequireEffect(EffectOf(keys[handed - 1]), lines, now);
        lines = std::move(now);
        ++handed;
    };
    // As the installer does after F5: the same buffer edited again, until
    // every key is used.
    screen::DisplayOnly = false;
    while (console.KeysLeft() > 0)
        screen::EditField(static_cast<std::int16_t>(f.left), static_cast<std::int16_t>(f.top),
                          static_cast<std::int16_t>(f.right), static_cast<std::int16_t>(f.bottom), false, f.upperCase,
                          f.allowSpace, f.allowPunct, f.noLetters);
    checkCursor();
    RequireMarksKept(f);
    return 0;
}
