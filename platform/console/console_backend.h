// The narrow seam between the console and whatever shows the page: the
// user's terminal, or a script in a test.
#pragma once

#include <cstdint>

namespace platform {

struct KeyEvent {
    std::uint8_t code;  // the character code; 0 for an extended key
    std::uint8_t scan;  // the scan code of an extended key

    friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct CursorState {
    int column;  // 1..80
    int row;     // 1..25
    bool visible;
    bool underline;

    friend constexpr bool operator==(const CursorState&, const CursorState&) = default;
};

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;

    // Show the page (TextPageBytes, character and attribute per cell) and
    // the cursor.
    virtual void Present(const std::uint8_t* page, const CursorState& cursor) = 0;
    virtual bool KeyAvailable() = 0;
    // Waits for the next key.
    virtual KeyEvent NextKey() = 0;
    virtual void Tone(unsigned hertz) = 0;
    virtual void Silence() = 0;
    virtual void Wait(unsigned milliseconds) = 0;

    // The BIOS video mode (3 colour text, 7 monochrome text).
    virtual std::uint8_t VideoMode() { return 3; }
    // DESQview: present, and the address of the buffer of our window.
    virtual bool DesqviewPresent() { return false; }
    virtual void DesqviewBuffer(std::uint16_t& segment, std::uint16_t& offset) {
        segment = 0xB800;
        offset = 0;
    }
    virtual std::uint8_t* DesqviewMemory() { return nullptr; }
    // Every BIOS and DOS request made through Intr, for tests to see.
    virtual void NoteInterrupt(std::uint8_t number, std::uint16_t ax) {
        (void)number;
        (void)ax;
    }

    // A child process takes the terminal, and gives it back.
    virtual void Suspend() {}
    virtual void Resume() {}
};

}  // namespace platform
