/*
 * Translates between code page 437 bytes and Unicode, with one 256-entry table as the source for
 * both directions: the forward lookup indexes it, and the reverse map is filled from it on first
 * use. A whole text becomes UTF-8 byte by byte, each going through the table and then through the
 * encoder. Two more functions pick substitutes for frame characters, plain ASCII or DEC
 * line-drawing letters, and answer 0 for a byte they do not cover.
 */
#include "platform/text/cp437.h"

#include <array>
#include <unordered_map>

namespace platform {

namespace {

// The table as sixteen glyphs a row, the order of the code page.
// clang-format off
constexpr std::array<char32_t, 256> kCp437 = {
    // 00h..1Fh: glyphs of the control codes
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20h..7Fh: ASCII, and the house for 7Fh
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80h..FFh
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

}  // namespace

char32_t Cp437ToUnicode(unsigned char c) { return kCp437[c]; }

// The size of the character decides the number of bytes: the lead byte carries the length mark and
// the top bits, each further byte six bits under 80h. é (E9h) becomes C3h A9h, and ─ (2500h)
// becomes E2h 94h 80h.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Cp437ToUtf8(std::string_view text) {
    std::string out;
    // One byte per character is the least the result can need; glyphs beyond ASCII take two or
    // three, and the string then grows.
    out.reserve(text.size());
    for (char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

char AsciiLine(unsigned char c) {
    // The range is checked first because the default below answers '+': without it, a letter would
    // come back as a cross.
    if (c < 0xB3 || c > 0xDA) return 0;
    switch (c) {
    case 0xB3:  // │
    case 0xBA:  // ║
        return '|';
    case 0xC4:  // ─
        return '-';
    case 0xCD:  // ═
        return '=';
    default: return '+';
    }
}

char DecGraphic(unsigned char c) {
    // B3h..DAh: │┤╡╢╖╕╣║╗╝╜╛┐ └┴┬├─┼╞╟╚╔╩╦╠═╬╧ ╨╤╥╙╘╒╓╫╪┘┌
    static constexpr char kLines[] =
        "xuuukkuxkjjjk"
        "mvwtqnttmlvwtqnv"
        "vwwmmllnnjl";
    // The three strings run on as one and cover B3h..BFh, C0h..CFh and D0h..DAh, 13 + 16 + 11 = 40
    // letters, so a letter added or dropped shifts all that follow. ╔ (C9h) is index 22, the
    // letter 'l'.
    if (c >= 0xB3 && c <= 0xDA) return kLines[c - 0xB3];
    if ((c >= 0xB0 && c <= 0xB2) || (c >= 0xDC && c <= 0xDF)) return 'a';  // ░▒▓ ▄▌▐▀
    return 0;
}

unsigned char UnicodeToCp437(char32_t c) {
    static const std::unordered_map<char32_t, unsigned char> table = [] {
        std::unordered_map<char32_t, unsigned char> reverse;
        // Byte 0 stays out: it shares the blank with 20h, and a result of 0 means that there is no
        // byte.
        for (int b = 255; b >= 1; --b)
            reverse[Cp437ToUnicode(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
        return reverse;
    }();
    // 7Fh is not taken here, since that byte shows the house: U+2302 gives 7Fh, while U+007F is
    // not in the table and gives 0.
    if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
    auto found = table.find(c);
    return found == table.end() ? 0 : found->second;
}

}  // namespace platform
