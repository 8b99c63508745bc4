// The parts of the screen unit that only the unit itself (and its tests)
// use.
#pragma once

#include "platform/console/console.h"
#include "screen/screen.h"

#include <array>
#include <cstdint>

namespace screen {

extern std::array<std::uint8_t, platform::TextPageBytes> SavedScreen;
extern std::uint16_t VideoSeg;
extern std::uint16_t VideoOfs;
extern std::uint8_t* ScreenPtr;

// The page that SaveScreen and RestoreScreen copy, found anew each time.
void FindVideoBuffer();
void Beep();

}  // namespace screen
