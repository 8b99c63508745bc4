// DOS key codes: an ordinary key is its character code; an extended key is
// 0 followed by its scan code.
#pragma once

#include "platform/console/console_backend.h"

#include <cstdint>

namespace platform {

// Gives keys as KeyEvent values that can be compared with ==: Ordinary fills in the character
// code, Extended the scan code, and each leaves the other field 0.
enum ScanCode : std::uint8_t {
    ScanShiftTab = 15,
    ScanAltX = 45,
    ScanF1 = 59,
    ScanF2 = 60,
    ScanF3 = 61,
    ScanF4 = 62,
    ScanF5 = 63,
    ScanF6 = 64,
    ScanF7 = 65,
    ScanF8 = 66,
    ScanF9 = 67,
    ScanF10 = 68,
    ScanHome = 71,
    ScanUp = 72,
    ScanPgUp = 73,
    ScanLeft = 75,
    ScanRight = 77,
    ScanEnd = 79,
    ScanDown = 80,
    ScanPgDn = 81,
    ScanIns = 82,
    ScanDel = 83,
    // Shifted function keys count up from F1: Shift+F6 is 84 + 5 = 89.
    ScanShiftF1 = 84,
    ScanShiftF6 = 89,
    ScanCtrlF1 = 94,
    ScanCtrlF5 = 98,
    ScanAltF1 = 104,
    ScanCtrlLeft = 115,
    ScanCtrlRight = 116,
    ScanCtrlEnd = 117,
    ScanCtrlPgDn = 118,
    ScanCtrlHome = 119,
    ScanCtrlPgUp = 132,
    // Does not continue from F10 (68), so counting up from ScanF1 stops at F10.
    ScanF11 = 133,
    ScanF12 = 134,
    ScanCtrlUp = 141,
    ScanCtrlDown = 145,
    ScanCtrlIns = 146,
    ScanCtrlDel = 147,
};

constexpr KeyEvent Ordinary(std::uint8_t code) { return KeyEvent{code, 0}; }
// The zero code keeps Up, {0, 72}, distinct from the letter H, {72, 0}.
constexpr KeyEvent Extended(std::uint8_t scan) { return KeyEvent{0, scan}; }

constexpr KeyEvent KeyEnter = Ordinary(13);
constexpr KeyEvent KeyBackspace = Ordinary(8);
constexpr KeyEvent KeyTab = Ordinary(9);
constexpr KeyEvent KeyEsc = Ordinary(27);
// Y is the 25th letter; likewise Ctrl+M is 13, equal to KeyEnter.
constexpr KeyEvent KeyCtrlY = Ordinary(25);

}  // namespace platform
