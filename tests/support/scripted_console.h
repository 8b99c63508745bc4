// A console backend for tests: keys come from a script, tones and delays
// are recorded without waiting, and the page can be read cell by cell.
#pragma once

#include "platform/console/console.h"
#include "platform/console/console_backend.h"

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Thrown when a program asks for a key that the script does not have.
struct ScriptExhausted {};

class ScriptedConsole : public platform::ConsoleBackend {
public:
    ScriptedConsole() { platform::SetConsoleBackend(this); }
    ~ScriptedConsole() override { platform::SetConsoleBackend(nullptr); }

    void Type(std::string_view text);  // ordinary keys
    void Press(platform::KeyEvent key) { keys_.push_back(key); }
    std::size_t KeysLeft() const { return keys_.size(); }

    // Read back what the page shows (columns and rows from 1).
    static unsigned char CharAt(int column, int row);
    static std::uint8_t AttrAt(int column, int row);
    static std::string RowText(int row, int fromColumn = 1, int toColumn = platform::ScreenColumns);

    void Present(const std::uint8_t* page, const platform::CursorState& cursor) override;
    // A program that keeps polling an empty script would wait forever: after
    // many empty answers the script counts as exhausted.
    bool KeyAvailable() override;
    platform::KeyEvent NextKey() override;
    void Tone(unsigned hertz) override { sounds.push_back("tone " + std::to_string(hertz)); }
    void Silence() override { sounds.push_back("silence"); }
    void Wait(unsigned milliseconds) override {
        sounds.push_back("wait " + std::to_string(milliseconds));
        if (onWait) onWait(milliseconds);
    }
    std::uint8_t VideoMode() override { return videoMode; }
    bool DesqviewPresent() override { return desqview; }
    void DesqviewBuffer(std::uint16_t& segment, std::uint16_t& offset) override {
        segment = desqviewSegment;
        offset = desqviewOffset;
    }
    std::uint8_t* DesqviewMemory() override { return desqviewMemory.data(); }
    void NoteInterrupt(std::uint8_t number, std::uint16_t ax) override { interrupts.push_back({number, ax}); }
    void Suspend() override {
        ++suspends;
        if (onSuspend) onSuspend();
    }
    void Resume() override { ++resumes; }

    // What the program did.
    std::vector<std::string> sounds;  // "tone 440", "wait 200", "silence"
    struct Interrupt {
        std::uint8_t number;
        std::uint16_t ax;
        bool operator==(const Interrupt&) const = default;
    };
    std::vector<Interrupt> interrupts;
    platform::CursorState lastCursor{1, 1, true, true};
    int presents = 0, suspends = 0, resumes = 0;
    std::function<void()> onSuspend;
    // Called before each key is handed out, and at each delay: a test can
    // look at the page as the user would see it then.
    std::function<void()> beforeKey;
    std::function<void(unsigned)> onWait;

    // What the machine is.
    std::uint8_t videoMode = 3;
    bool desqview = false;
    std::uint16_t desqviewSegment = 0x1234, desqviewOffset = 0x0010;
    std::array<std::uint8_t, platform::TextPageBytes> desqviewMemory{};

private:
    std::deque<platform::KeyEvent> keys_;
    int emptyPolls_ = 0;
};

}  // namespace testing_support
