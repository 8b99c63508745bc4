/*
 * Checks how text reaches a terminal of any character set, and how typed bytes come back. A
 * ScreenCharset is built from a codeset name and then converts code page 437 bytes, UTF-8 text or
 * a typed byte. What the set cannot show falls back to an ASCII line for box drawing and otherwise
 * to a question mark. The rule running through the tests is that no control byte gets out, apart
 * from CR and LF where a conversion treats them as line ends. AsciiLine and DecGraphic are the
 * plain tables for line drawing and are checked over all 256 bytes.
 */
#include "platform/text/box_chars.h"
#include "platform/text/cp437.h"
#include "platform/text/screen_text.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";  // what the C locale names

// Writes each byte as two digits and a blank, so C9h becomes "C9 ". Comparing in this form keeps
// raw control bytes out of the failure messages.
std::string Hex(const std::string& bytes) {
    std::string out;
    // The loop variable is unsigned because a signed char of 80h or more would shift to a negative
    // index.
    for (unsigned char b : bytes) out += "0123456789ABCDEF"[b >> 4], out += "0123456789ABCDEF"[b & 15], out += ' ';
    return out;
}

}  // namespace

// The set's own character comes first, then an ASCII line, then "?". In Latin-1, E1h converts to
// DFh, CDh has no counterpart and becomes "=", and E0h has neither and becomes "?". NUL shows as a
// blank in UTF-8 but as "?" in ASCII.
TEST(ScreenCharset, EachCodePage437ByteShowsAsTheSetAllows) {
    struct Case {
        const char* codeset;
        unsigned char byte;
        std::string shown;
    } cases[] = {
        // UTF-8: the glyph, control codes and C1 positions included.
        {"UTF-8", 0x41, "A"},
        {"UTF-8", 0x81, "ü"},
        {"UTF-8", 0x1B, "←"},
        {"UTF-8", 0x07, "•"},
        {"UTF-8", 0x7F, "⌂"},
        {"UTF-8", 0x9B, "¢"},
        {"UTF-8", 0xC9, "╔"},
        {"UTF-8", 0xCD, "═"},
        {"UTF-8", 0x00, " "},
        {"utf8", 0xE1, "ß"},
        // ASCII (the C locale): nothing above 7Fh, no control code.
        {kAscii, 0x41, "A"},
        {kAscii, 0x7E, "~"},
        {kAscii, 0x20, " "},
        {kAscii, 0x0D, "\r"},
        {kAscii, 0x0A, "\n"},
        {kAscii, 0x00, "?"},
        {kAscii, 0x07, "?"},
        {kAscii, 0x08, "?"},
        {kAscii, 0x09, "?"},
        {kAscii, 0x1B, "?"},
        {kAscii, 0x7F, "?"},
        {kAscii, 0x80, "?"},
        {kAscii, 0x81, "?"},
        {kAscii, 0x9B, "?"},
        {kAscii, 0x9D, "?"},
        {kAscii, 0x9F, "?"},
        {kAscii, 0xE1, "?"},
        {kAscii, 0xA4, "?"},
        {kAscii, 0xFF, "?"},
        {kAscii, 0xB0, "?"},
        // Box drawing as ASCII lines.
        {kAscii, 0xC9, "+"},
        {kAscii, 0xBB, "+"},
        {kAscii, 0xC8, "+"},
        {kAscii, 0xBC, "+"},
        {kAscii, 0xCC, "+"},
        {kAscii, 0xB9, "+"},
        {kAscii, 0xCD, "="},
        {kAscii, 0xC4, "-"},
        {kAscii, 0xBA, "|"},
        {kAscii, 0xB3, "|"},
        {kAscii, 0xC5, "+"},
        {kAscii, 0xDA, "+"},
        {kAscii, 0xD9, "+"},
        {kAscii, 0xDB, "?"},
        // Latin-1: letters it has are converted, those of 80h..9Fh too;
        // controls stay "?".
        {"ISO-8859-1", 0xE1, "\xDF"},  // ß
        {"ISO-8859-1", 0xA4, "\xF1"},  // ñ
        {"ISO-8859-1", 0xAB, "\xBD"},  // ½
        {"ISO-8859-1", 0xF8, "\xB0"},  // °
        {"ISO-8859-1", 0x81, "\xFC"},  // ü
        {"ISO-8859-1", 0x82, "\xE9"},  // é
        {"ISO-8859-1", 0x8A, "\xE8"},  // è
        {"ISO-8859-1", 0x9B, "\xA2"},  // ¢
        {"ISO-8859-1", 0x9E, "?"},     // ₧: Latin-1 has none
        {"ISO-8859-1", 0xE0, "?"},     // α: Latin-1 has none
        {"ISO-8859-1", 0x1B, "?"},
        {"ISO-8859-1", 0xCD, "="},
        // KOI8-R has ≈ and ° but on 95h and 9Ch: never written.
        {"KOI8-R", 0xF7, "?"},
        {"KOI8-R", 0xF8, "?"},
        {"KOI8-R", 0xC4, "-"},
        // A set that iconv does not know still gives ASCII and "?".
        {"NO-SUCH-SET", 0x41, "A"},
        {"NO-SUCH-SET", 0xE1, "?"},
        {"NO-SUCH-SET", 0xC9, "+"},
    };
    for (const Case& c : cases) {
        ScreenCharset charset(c.codeset);
        EXPECT_EQ(Hex(charset.Character(c.byte)), Hex(c.shown))
            << c.codeset << " byte " << Hex(std::string(1, char(c.byte)));
    }
}

TEST(ScreenCharset, NoSetOtherThanUtf8EverGetsAControlByte) {
    for (const char* codeset : {kAscii, "ISO-8859-1", "ISO-8859-15", "CP1252", "KOI8-R", "CP850", "ISO-2022-JP",
                                "EUC-JP", "GB18030", "BIG5"}) {
        ScreenCharset charset(codeset);
        EXPECT_FALSE(charset.Utf8()) << codeset;
        // Counted in an int, since an unsigned char would wrap from 255 to 0 and never end the
        // loop.
        for (int c = 0; c < 256; ++c) {
            for (unsigned char b : charset.Character(static_cast<unsigned char>(c))) {
                // CR and LF are let through only as the image of themselves; any other byte that
                // came out as 0Ah would fail.
                bool lineEnd = (c == '\r' || c == '\n') && b == c;
                // 80h to 9Fh count as controls in every set here, even where a set such as CP1252
                // puts printable characters there. The bytes of a multibyte character are each
                // held to the same rule.
                bool control = b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F);
                EXPECT_TRUE(lineEnd || !control) << codeset << ": byte " << c << " shows as " << int(b);
                if (std::string_view(codeset) == kAscii) {
                    EXPECT_LT(b, 0x80) << "byte " << c;
                }
            }
            // A byte may not vanish: one that cannot be shown still has to leave something on the
            // screen.
            EXPECT_FALSE(charset.Character(static_cast<unsigned char>(c)).empty()) << codeset << ": byte " << c;
        }
    }
}

TEST(ScreenCharset, ATextIsShownCharacterByCharacter) {
    struct Case {
        const char* codeset;
        // Some literals are split because a hex escape takes every hex digit after it: "\x9B31m"
        // in one piece would read 9B31 as a single number. In the first case ESC, BEL and 9Bh each
        // become "?", and the rest of the sequence stays as harmless visible text.
        std::string text;
        std::string shown;
    } cases[] = {
        {kAscii,
         "\x1B[2J\x1B]0;owned\x07\x9B"
         "31m",
         "?[2J?]0;owned??31m"},
        {kAscii, "M\x81nchen \xC9\xCD\xBB", "M?nchen +=+"},
        {kAscii, "", ""},
        {"ISO-8859-1",
         "Stra\xE1"
         "e \xA4",
         "Stra\xDF"
         "e \xF1"},
        {"UTF-8", "M\x81nchen \xC9\xCD\xBB\x1B", "München ╔═╗←"},
        {"UTF-8", std::string("a\0b", 3), "a b"},
    };
    for (const Case& c : cases) {
        ScreenCharset charset(c.codeset);
        EXPECT_EQ(charset.Characters(c.text), c.shown) << c.codeset << ": " << Hex(c.text);
    }
}

// AsciiLine gives 0 for a byte without a line. The others are collected in byte order, and the 40
// characters expected match B3h to DAh one for one: C4h is the 18th and gives "-", CDh the 27th
// and gives "=".
TEST(AsciiLine, OnlyTheBoxDrawingRangeHasLines) {
    std::string lines;
    for (int c = 0; c < 256; ++c)
        if (char line = AsciiLine(static_cast<unsigned char>(c))) lines += line;
    // B3h..DAh, in order: │┤╡╢╖╕╣║╗╝╜╛┐ └┴┬├─┼╞╟╚╔╩╦╠═╬╧ ╨╤╥╙╘╒╓╫╪┘┌
    EXPECT_EQ(lines,
              "|++++++|+++++"
              "++++-++++++++=++"
              "+++++++++++");
}

// Single and double lines share their letters here, so C4h and CDh both give q, where AsciiLine
// tells them apart. The 47 letters are 3 shades, 40 lines and 4 half blocks.
TEST(DecGraphic, LinesShadesAndHalfBlocksHaveTheirLetters) {
    std::string letters;
    for (int c = 0; c < 256; ++c)
        if (char letter = DecGraphic(static_cast<unsigned char>(c))) letters += letter;
    // ░▒▓, then B3h..DAh as for AsciiLine, then ▄▌▐▀; the full block has none.
    EXPECT_EQ(letters,
              "aaa"
              "xuuukkuxkjjjk"
              "mvwtqnttmlvwtqnv"
              "vwwmmllnnjl"
              "aaaa");
    EXPECT_EQ(DecGraphic(FullBlock), 0);
    // The argument is a code page byte and not a letter of the graphic set, so q itself has no
    // line.
    EXPECT_EQ(DecGraphic('q'), 0);
}

// The reverse of Character: Latin-1 E9h is read as 82h, which the first table shows as E9h. The
// two are not fully symmetric, since KOI8-R 80h is accepted as C4h when typed, while C4h is
// written as "-" because 80h lies among the control positions.
TEST(ScreenCharset, ATypedByteIsReadAsTheSameCharacterInCodePage437) {
    struct Case {
        const char* codeset;
        unsigned char typed;
        std::uint8_t code;  // 0: no character
    } cases[] = {
        {"ISO-8859-1", 0xE9, 0x82},  // é
        {"ISO-8859-1", 0xE8, 0x8A},  // è
        {"ISO-8859-1", 0xC7, 0x80},  // Ç
        {"ISO-8859-1", 0xDF, 0xE1},  // ß
        {"ISO-8859-1", 0xA0, 0xFF},  // no-break space
        {"ISO-8859-1", 0x85, 0},     // a C1 control
        {"ISO-8859-1", 0xD8, 0},     // Ø: code page 437 has none
        {"ISO-8859-15", 0xA4, 0},    // €
        {"KOI8-R", 0x80, 0xC4},      // ─
        {"KOI8-R", 0xC1, 0},         // а
        {kAscii, 0xE9, 0},          {kAscii, 0x80, 0}, {"NO-SUCH-SET", 0xE9, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenCharset(c.codeset).Typed(c.typed), c.code) << c.codeset << " byte " << int(c.typed);
    }
}

// Character passes CR and LF through in the sets other than UTF-8, but InLine must not, or text
// inside a line could move the cursor. UTF-8 shows their code page 437 glyphs, the other sets a
// question mark.
TEST(ScreenCharset, InsideALineCrAndLfAreCharactersNeverLineEnds) {
    struct Case {
        const char* codeset;
        unsigned char c;
        std::string shown;
    } cases[] = {
        {"UTF-8", '\r', "♪"},          {"UTF-8", '\n', "◙"},          {"UTF-8", 'a', "a"},
        {"ISO-8859-1", '\r', "?"},     {"ISO-8859-1", '\n', "?"},     {"ISO-8859-1", 0x82, "\xE9"},
        {"ANSI_X3.4-1968", '\r', "?"}, {"ANSI_X3.4-1968", 0x01, "?"}, {"ANSI_X3.4-1968", 'Z', "Z"},
    };
    for (const Case& c : cases) {
        ScreenCharset charset(c.codeset);
        EXPECT_EQ(charset.InLine(c.c), c.shown) << c.codeset << " " << int(c.c);
    }
}

// For E2h 95h 94h the lead gives length 3 and the value 2, and the other two add 15h and 14h:
// 2000h + 540h + 14h is 2554h, the double corner.
TEST(Utf8, ASequenceIsMeasuredByItsLeadAndDecodedWhole) {
    struct Case {
        std::string bytes;
        char32_t character;
    } cases[] = {{"A", U'A'}, {"\xC3\xA9", U'é'}, {"\xE2\x95\x94", U'╔'}, {"\xF0\x9F\x98\x80", U'\U0001F600'}};
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8SequenceLength(static_cast<unsigned char>(c.bytes[0])), c.bytes.size()) << c.bytes;
        EXPECT_EQ(DecodeUtf8(c.bytes), c.character) << c.bytes;
    }
    // A length of 1 lets a caller step over the stray byte and go on with the next.
    EXPECT_EQ(Utf8SequenceLength(0x80), 1u);  // a continuation byte starts nothing
}

// A valid character that cannot be shown costs one "?" however many bytes it has, but broken input
// costs one for each bad byte. C3h without its continuation gives "?" and leaves the bracket
// alone, and F4h 90h 80h 80h, which would lie above 10FFFFh, gives four.
TEST(ScreenCharset, AUtf8TextShowsAsTheTextItIsInTheSet) {
    struct Case {
        const char* codeset;
        std::string utf8;
        std::string shown;
    } cases[] = {
        {"UTF-8", "Grüße Café ═ € ✓", "Grüße Café ═ € ✓"},
        // ASCII controls as in code page 437 text, C1 and a stray byte as "?".
        {"UTF-8",
         "\xC2\x9B"
         "2J\x1B[1m\r\n\x7F",
         "?2J←[1m♪◙⌂"},
        {"UTF-8", "\xC3(\xF4\x90\x80\x80", "?(????"},
        // Marks and overrides that reorder text, invisible format characters.
        {"UTF-8", "a\u202Eb\u2066c\u200Fd\uFEFFe\u2028f\U000E0041", "a?b?c?d?e?f?"},
        {kAscii, "Grüße Café ═ € ✓", "Gr??e Caf? = ? ?"},
        {kAscii, "\xC2\x85\x1B\r\n\x7F\u202E", "??????"},
        {"ISO-8859-1", "Grüße Café € ╔═╗",
         "Gr\xFC\xDF"
         "e Caf\xE9 ? +=+"},
        {"ISO-8859-15", "5 € \u00A4", "5 \xA4 ?"},
        // ≈ is 95h in KOI8-R, a C1 byte elsewhere: never written.
        {"KOI8-R", "Привет ≈", "\xF0\xD2\xC9\xD7\xC5\xD4 ?"},
        // A set that shifts with escape sequences has none of this to give.
        {"ISO-2022-JP", "日本 ok", "?? ok"},
    };
    for (const Case& c : cases) {
        ScreenCharset charset(c.codeset);
        EXPECT_EQ(charset.Utf8InLine(c.utf8), c.shown) << c.codeset << ": " << Hex(c.utf8);
    }
}

TEST(ScreenCharset, NoSetGetsAControlByteFromAUtf8Text) {
    // Every character of the first planes that matter, one text.
    std::string text;
    // Starts at 1, which leaves out NUL, and takes in all the ASCII and C1 controls along with the
    // letters, marks and line drawing up to 30FFh.
    for (char32_t c = 1; c < 0x3100; ++c)
        if (c < 0xD800 || c > 0xDFFF) AppendUtf8(text, c);
    for (char32_t c : {U'\uFEFF', U'\uFFFB', U'\U0001F600', U'\U000E0001'}) AppendUtf8(text, c);
    for (const char* codeset : {"UTF-8", kAscii, "ISO-8859-1", "CP1252", "KOI8-R", "CP850", "ISO-2022-JP", "GB18030"}) {
        ScreenCharset charset(codeset);
        std::string shown = charset.Utf8InLine(text);
        bool utf8 = charset.Utf8();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            unsigned char b = static_cast<unsigned char>(shown[i]);
            // The byte after the last one is taken as 0, so a final C2h is not mistaken for the
            // start of a control.
            unsigned char next = i + 1 < shown.size() ? static_cast<unsigned char>(shown[i + 1]) : 0;
            // CR and LF get no exception here, as the text is converted for the inside of a line.
            // In UTF-8 a byte from 80h to 9Fh is an ordinary continuation, as in E2h 95h 94h, and
            // only directly after C2h does it make a C1 control. In the other sets such a byte is
            // refused wherever it stands.
            bool control = b < 0x20 || b == 0x7F || (!utf8 && b >= 0x80 && b <= 0x9F) ||
                           (utf8 && b == 0xC2 && next >= 0x80 && next <= 0x9F);
            ASSERT_FALSE(control) << codeset << ": byte " << int(b) << " at " << i;
            if (std::string_view(codeset) == kAscii) {
                ASSERT_LT(b, 0x80) << "at " << i;
            }
        }
    }
}
