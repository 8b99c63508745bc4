// The BIOS video, DOS and DESQview requests that the screen unit makes, and
// the real-mode addresses that they hand out.
#pragma once

#include "platform/console/console.h"

#include <cstdint>

namespace platform {

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;

    std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
    std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
    void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
    void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
};

// Interrupt 10h (video: AH 0Fh mode, 01h cursor type, FEh DESQview buffer)
// and 21h (AX 2B01h: set date, which DESQview takes for its installation
// check). Other requests leave the registers as they are.
void Intr(std::uint8_t number, Registers& regs);

// The memory at segment:offset: the text page at B800h:0000 (B000h:0000 in
// mode 7), or the DESQview window buffer. Anything else is a scratch page
// that nobody sees.
std::uint8_t* FarPointer(std::uint16_t segment, std::uint16_t offset);

// The text page a program writes to, found as under DOS: the video mode
// picks B800h or B000h, and inside DESQview the window buffer stands in.
struct VideoBuffer {
    std::uint16_t segment;
    std::uint16_t offset;
    std::uint8_t* memory;
};
VideoBuffer FindVideoBuffer();

}  // namespace platform
