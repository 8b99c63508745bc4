#include "screen/screen.h"

#include "platform/box_chars.h"
#include "platform/console.h"
#include "screen/screen_internal.h"

#include <cstring>

namespace screen {

std::array<EditLine, EditLines> EditBuffer;
bool DisplayOnly = false;
unsigned char EditKey = 0;
std::uint8_t EditState = 0;
bool HitTop = false;
bool HitBottom = false;

std::array<std::uint8_t, platform::TextPageBytes> SavedScreen{};
std::uint16_t VideoSeg = 0;
std::uint16_t VideoOfs = 0;
std::uint8_t* ScreenPtr = nullptr;
platform::Registers Regs;

void ClearEditBuffer() {
    for (EditLine& line : EditBuffer) line.clear();
}

void FindVideoBuffer() {
    VideoOfs = 0;
    Regs.ax = 0x0F00;
    platform::Intr(0x10, Regs);
    VideoSeg = Regs.al() == 7 ? 0xB000 : 0xB800;
    Regs.es = VideoSeg;
    Regs.di = VideoOfs;
    // DESQview's installation check: plain DOS takes it for an invalid
    // set-date request and answers AL = FFh.
    Regs.ax = 0x2B01;
    Regs.cx = 0x4445;
    Regs.dx = 0x5351;
    platform::Intr(0x21, Regs);
    if (Regs.al() != 0xFF) {
        Regs.set_ah(0xFE);
        platform::Intr(0x10, Regs);
    }
    VideoSeg = Regs.es;
    VideoOfs = Regs.di;
    ScreenPtr = platform::FarPointer(VideoSeg, VideoOfs);
}

void SaveScreen() {
    FindVideoBuffer();
    std::memcpy(SavedScreen.data(), ScreenPtr, SavedScreen.size());
}

void RestoreScreen() {
    FindVideoBuffer();
    std::memcpy(ScreenPtr, SavedScreen.data(), SavedScreen.size());
}

void Beep() {
    platform::Sound(220);
    platform::Delay(100);
    platform::NoSound();
}

void DrawDoubleBox(std::uint8_t Left, std::uint8_t Top, std::uint8_t Right, std::uint8_t Bottom) {
    using namespace platform;
    static constexpr FrameCharacters Double{DoubleTopLeft,    DoubleHorizontal,  DoubleTopRight, DoubleVertical,
                                            DoubleBottomLeft, DoubleBottomRight, 0,              0};
    platform::DrawFrame(Left, Top, Right, Bottom, Double);
}

}  // namespace screen
