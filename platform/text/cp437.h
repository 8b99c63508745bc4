// Code page 437, the character set of every text in both programs, its
// conversion to and from Unicode, and the stand-ins for its box-drawing
// characters where a terminal's character set has none.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The Unicode character that code page 437 shows for a byte. The control
// codes 00h..1Fh and 7Fh map to their glyphs (smileys, arrows, the house),
// as the text page shows them; 00h shows as a blank.
char32_t Cp437ToUnicode(unsigned char c);

void AppendUtf8(std::string& out, char32_t c);

// A code page 437 text written as UTF-8, every byte by its glyph.
std::string Cp437ToUtf8(std::string_view text);

// The ASCII line that stands for a box-drawing character (B3h..DAh) where
// the terminal has no box characters: '|' for the verticals, '-' and '=' for
// the single and double horizontals, '+' for corners, tees and crosses; 0
// for every other byte.
char AsciiLine(unsigned char c);

// The letter that draws a box-drawing, shade or half-block character in the
// DEC Special Graphics set (selected by ESC ( 0), which terminals draw
// whatever their character set: the single lines stand for the double ones
// too (both ═ and ─ are 'q'), the checkerboard 'a' for the shades and the
// half blocks; 0 for every other byte. The full block is none of these: a
// blank in reverse video draws it exactly.
char DecGraphic(unsigned char c);

// The code page 437 byte for a Unicode character, 0 when it has none.
unsigned char UnicodeToCp437(char32_t c);

}  // namespace platform
