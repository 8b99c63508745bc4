// The two whole-screen images of the installer, 4000 bytes each (character
// and attribute per cell, row by row), copied into the text page as they
// are.
#pragma once

#include <array>
#include <cstdint>

namespace installer {

using ScreenImage = std::array<std::uint8_t, 4000>;

extern const ScreenImage WelcomeScreen;
extern const ScreenImage MenuBackground;

}  // namespace installer
