/*
 * Feeds queued keys to the program under test and reads the shared text page back for assertions.
 * Present keeps only the cursor and a count, because the page itself is read through TextPage.
 */
#include "tests/support/scripted_console.h"

namespace testing_support {

using platform::CursorState;
using platform::KeyEvent;

void ScriptedConsole::Type(std::string_view text) {
    for (char c : text) keys_.push_back(KeyEvent{static_cast<std::uint8_t>(c), 0});
}

unsigned char ScriptedConsole::CharAt(int column, int row) {
    return platform::TextPage()[platform::CellOffset(column, row)];
}

std::uint8_t ScriptedConsole::AttrAt(int column, int row) {
    return platform::TextPage()[platform::CellOffset(column, row) + 1];
}

std::string ScriptedConsole::RowText(int row, int fromColumn, int toColumn) {
    std::string text;
    for (int column = fromColumn; column <= toColumn; ++column) text += static_cast<char>(CharAt(column, row));
    return text;
}

void ScriptedConsole::Present(const std::uint8_t*, const CursorState& cursor) {
    lastCursor = cursor;
    ++presents;
}

bool ScriptedConsole::KeyAvailable() {
    if (!keys_.empty()) {
        emptyPolls_ = 0;
        return true;
    }
    // The first 1000 empty polls in a row answer false and the next one throws; a poll that finds
    // a key starts the count again.
    if (++emptyPolls_ > 1000) throw ScriptExhausted{};
    return false;
}

KeyEvent ScriptedConsole::NextKey() {
    if (keys_.empty()) throw ScriptExhausted{};
    // The key is still queued while the hook runs, so KeysLeft counts it.
    if (beforeKey) beforeKey();
    KeyEvent key = keys_.front();
    keys_.pop_front();
    return key;
}

}  // namespace testing_support
