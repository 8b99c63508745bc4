// The box-drawing characters of code page 437 that the programs draw their
// frames with, each named once.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// ┌─┐ │ └┘ and the tees ├ ┤ that join a single separator to a single frame.
constexpr unsigned char SingleTopLeft = 0xDA;
constexpr unsigned char SingleHorizontal = 0xC4;
constexpr unsigned char SingleTopRight = 0xBF;
constexpr unsigned char SingleVertical = 0xB3;
constexpr unsigned char SingleBottomLeft = 0xC0;
constexpr unsigned char SingleBottomRight = 0xD9;
constexpr unsigned char SingleTeeRight = 0xC3;
constexpr unsigned char SingleTeeLeft = 0xB4;

// ╔═╗ ║ ╚╝, the tees ╠ ╣ of a double separator and ╟ ╢ of a single one.
constexpr unsigned char DoubleTopLeft = 0xC9;
constexpr unsigned char DoubleHorizontal = 0xCD;
constexpr unsigned char DoubleTopRight = 0xBB;
constexpr unsigned char DoubleVertical = 0xBA;
constexpr unsigned char DoubleBottomLeft = 0xC8;
constexpr unsigned char DoubleBottomRight = 0xBC;
constexpr unsigned char DoubleTeeRight = 0xCC;
constexpr unsigned char DoubleTeeLeft = 0xB9;
constexpr unsigned char DoubleTeeRightSingle = 0xC7;
constexpr unsigned char DoubleTeeLeftSingle = 0xB6;

// The blocks: █ and the halves ▀ ▄.
constexpr unsigned char FullBlock = 0xDB;
constexpr unsigned char UpperHalfBlock = 0xDF;
constexpr unsigned char LowerHalfBlock = 0xDC;

// A run of one box character, as text to write.
inline std::string BoxRun(unsigned char c, std::size_t count = 1) { return std::string(count, static_cast<char>(c)); }

}  // namespace platform
