// Brings a terminal from what it shows to what the page holds: cursor
// moves, colours and characters for the cells that changed, then the cursor.
// A pure function of the page and of what was sent before, so it is tested
// without a terminal.
#pragma once

#include "platform/console.h"
#include "platform/console_backend.h"

#include <array>
#include <cstdint>
#include <string>

namespace platform {

class TerminalWriter {
public:
    explicit TerminalWriter(bool utf8) : utf8_(utf8) {}

    // The bytes to send. A blank cell is sent as a blank in its colours,
    // never as an erase, so every terminal paints it alike.
    std::string Update(const std::uint8_t* page, const CursorState& cursor);
    // The terminal's content is unknown: the next update sends every cell.
    void Invalidate() { valid_ = false; }

private:
    void AppendCell(std::string& out, unsigned char c) const;

    bool utf8_;
    bool valid_ = false;
    std::array<std::uint8_t, TextPageBytes> shown_{};
    CursorState shownCursor_{0, 0, false, false};
    bool cursorKnown_ = false;
};

// The SGR sequence for a PC attribute byte (BIOS colours have red and blue
// the other way round from ANSI's).
std::string AttributeSgr(std::uint8_t attr);

}  // namespace platform
