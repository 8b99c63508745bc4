// Text from outside (tickets, directory entries, configuration values) as
// the screen may show it: code page 437 (or a ticket's UTF-8 text) turned
// into the locale's own character set, every byte a visible character, so
// that no control
// sequence from another node reaches a terminal or a log. Both programs
// show their texts through this one rule.
#pragma once

#include "platform/text/code_pages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class ScreenCharset {
public:
    // A character set by the name nl_langinfo(CODESET) gives it: "UTF-8",
    // "ANSI_X3.4-1968" (the C locale's ASCII), "ISO-8859-1", ...
    //
    // UTF-8: every byte shows as its code page 437 glyph, the control codes
    // too. Any other set: letters are converted, those of 80h..9Fh (é, è,
    // ü) too ("?" where the set has none); 00h..1Fh (CR and LF aside) and
    // 7Fh show as "?"; box-drawing characters become ASCII lines (the
    // installer's terminal draws them in DEC Special Graphics instead); no
    // byte 80h..9Fh (C1 controls to an 8-bit terminal) is ever produced.
    explicit ScreenCharset(std::string_view codeset);

    bool Utf8() const { return utf8_; }

    // The bytes that show one code page 437 byte (one or more).
    const std::string& Character(unsigned char c) const { return shown_[c]; }

    // The bytes that show one code page 437 byte inside a line, on the
    // terminal and on standard output alike: outside UTF-8 a CR or LF there
    // is a character, shown as "?", never a line end.
    const std::string& InLine(unsigned char c) const {
        return !utf8_ && (c == '\r' || c == '\n') ? questionMark_ : shown_[c];
    }

    // Whether a byte shows inside a line as that very byte.
    bool InLineAsItself(unsigned char c) const { return asItself_[c]; }

    // A whole code page 437 text, byte by byte.
    std::string Characters(std::string_view cp437) const;

    // A UTF-8 text inside a line (a ticket's text that came in UTF-8). In
    // UTF-8 its characters as they are; in any other set each converted, a
    // character that code page 437 has as that byte shows ("?" and ASCII
    // lines alike), the others through iconv, "?" where the set has none.
    // ASCII controls show as those of code page 437 text do; the C1
    // controls, the characters that reorder or hide text (bidirectional
    // marks and overrides, zero-width and other format characters, line
    // and paragraph separators) and a byte that is no UTF-8 show as "?".
    std::string Utf8InLine(std::string_view utf8) const;

    // A text of a message's character set inside a line: code page 437
    // byte by byte (InLine), any other set by its characters (Utf8InLine),
    // so that a set's C1 controls show as "?" too.
    std::string TextInLine(std::string_view text, CodePage page) const;

    // Keys are read in the same set. Outside UTF-8 (which is decoded
    // character by character) a set has one byte per character: the code
    // page 437 byte that a typed byte 80h..FFh stands for, 0 for none (a
    // C1 control, a letter code page 437 lacks, any such byte in ASCII).
    std::uint8_t Typed(unsigned char byte) const { return typed_[byte]; }

private:
    std::string codeset_;
    bool utf8_;
    std::array<std::string, 256> shown_;
    std::array<std::uint8_t, 256> typed_{};
    std::string questionMark_ = "?";
    std::array<bool, 256> asItself_{};

    void NoteBytesShownAsThemselves();
};

// The bytes of the UTF-8 sequence that a lead byte starts (1 for a byte
// that starts none), and the character that a whole sequence holds: keys
// and the locale's set are decoded alike.
std::size_t Utf8SequenceLength(unsigned char lead);
char32_t DecodeUtf8(std::string_view sequence);

// The character set of the environment's locale (LC_ALL, LC_CTYPE, LANG),
// looked up once. A locale that is not installed counts as the C locale.
const ScreenCharset& LocaleCharset();

// UTF-8, for those who read keys without a locale (tests, fuzzing).
const ScreenCharset& Utf8Charset();

}  // namespace platform
