/*
 * Answers a few real-mode interrupt requests from the state of the console and its backend, and
 * maps segment:offset pairs to host memory. FindVideoBuffer strings these together: it asks for
 * the video mode, checks for DESQview, lets its buffer address replace the plain one, and has
 * FarPointer turn the result into a pointer.
 */
#include "platform/console/bios.h"

#include "platform/console/console.h"
#include "platform/console/console_backend.h"

#include <array>

namespace platform {

namespace {

// Different pairs can name one byte, so addresses are compared in this form: B800h:0000h and
// B000h:8000h both give B8000h.
std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
    return static_cast<std::uint32_t>(segment) * 16 + offset;
}

std::uint8_t CurrentVideoMode() {
    ConsoleBackend* backend = CurrentConsoleBackend();
    return backend ? backend->VideoMode() : 3;
}

}  // namespace

void Intr(std::uint8_t number, Registers& regs) {
    ConsoleBackend* backend = CurrentConsoleBackend();
    if (backend) backend->NoteInterrupt(number, regs.ax);
    if (number == 0x10) {
        switch (regs.ah()) {
        case 0x0F:
            regs.set_al(CurrentVideoMode());
            regs.set_ah(ScreenColumns);
            regs.bx &= 0x00FF;  // page 0
            break;
        case 0x01:
            SetCursorType(static_cast<std::uint8_t>(regs.cx >> 8), static_cast<std::uint8_t>(regs.cx & 0xFF));
            break;
        case 0xFE:
            if (backend && backend->DesqviewPresent()) backend->DesqviewBuffer(regs.es, regs.di);
            break;
        default: break;
        }
    } else if (number == 0x21 && regs.ax == 0x2B01) {
        // Plain DOS refuses the date; DESQview answers with its version.
        regs.set_al(backend && backend->DesqviewPresent() ? 0x00 : 0xFF);
        if (backend && backend->DesqviewPresent()) regs.bx = 0x0200;
    }
}

// Only the first byte of a page is recognised; B800h:0002h already yields the scratch page. The
// result is never null, and all unmatched addresses share the one static buffer.
std::uint8_t* FarPointer(std::uint16_t segment, std::uint16_t offset) {
    static std::array<std::uint8_t, TextPageBytes> scratch{};
    std::uint32_t page = CurrentVideoMode() == 7 ? Linear(0xB000, 0) : Linear(0xB800, 0);
    std::uint32_t wanted = Linear(segment, offset);
    if (wanted == page) return TextPage();
    ConsoleBackend* backend = CurrentConsoleBackend();
    if (backend && backend->DesqviewPresent() && backend->DesqviewMemory() != nullptr) {
        std::uint16_t dvSegment = 0, dvOffset = 0;
        backend->DesqviewBuffer(dvSegment, dvOffset);
        if (wanted == Linear(dvSegment, dvOffset)) return backend->DesqviewMemory();
    }
    return scratch.data();
}

VideoBuffer FindVideoBuffer() {
    Registers regs;
    regs.ax = 0x0F00;
    Intr(0x10, regs);
    regs.es = regs.al() == 7 ? 0xB000 : 0xB800;
    regs.di = 0;
    // DESQview's installation check: plain DOS takes it for an invalid
    // set-date request and answers AL = FFh.
    regs.ax = 0x2B01;
    regs.cx = 0x4445;
    regs.dx = 0x5351;
    Intr(0x21, regs);
    if (regs.al() != 0xFF) {
        // ES:DI goes in holding the plain page's address, and the backend may replace it with that
        // of the window buffer.
        regs.set_ah(0xFE);
        Intr(0x10, regs);
    }
    return VideoBuffer{regs.es, regs.di, FarPointer(regs.es, regs.di)};
}

}  // namespace platform
