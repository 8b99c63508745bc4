// The bytes that terminals send for keys, turned into DOS key codes. A pure
// function, so every terminal's sequences are tested from tables.
#pragma once

#include "platform/console/console_backend.h"
#include "platform/text/cp437.h"
#include "platform/text/screen_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// Parses as many whole keys as the bytes hold and returns how many bytes it
// used. An unfinished sequence is left for more bytes, unless flush is set
// (no more bytes came in time): then a lone ESC is the Esc key. Typed
// characters above 7Fh are read in the given character set (the locale's).
std::size_t ParseTerminalKeys(std::string_view bytes, bool flush, std::vector<KeyEvent>& keys,
                              const ScreenCharset& typedIn = Utf8Charset());

// How long a lone ESC waits for the rest of a key's sequence, in
// milliseconds: the value of ESCDELAY, as every ncurses program takes it,
// else the default, long enough for a sequence whose bytes a slow ssh link
// or a serial line delivers apart.
constexpr int DefaultEscapeDelay = 100;
int EscapeDelay(const char* escdelay);

// The key of a typed character whose code page 437 glyph stands at 00h-1Fh
// or 7Fh ("♪", "↓", "⌂"): only the terminal's own control bytes are control
// keys, so such a character is the blank above 127, which no field takes.
constexpr std::uint8_t TypedControlGlyph = 0xFF;

}  // namespace platform
