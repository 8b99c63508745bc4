// The two whole-screen images of the installer, a text page each (character
// and attribute per cell, row by row), copied into the text page as they
// are.
#pragma once

#include "platform/console/console.h"

#include <array>
#include <cstdint>

namespace installer {

using ScreenImage = std::array<std::uint8_t, platform::TextPageBytes>;

extern const ScreenImage WelcomeScreen;
extern const ScreenImage MenuBackground;

}  // namespace installer
