// Text from outside (tickets, directory entries, configuration values) as
// the screen may show it: code page 437 turned into the locale's own
// character set, every byte a visible character, so that no control
// sequence from another node reaches a terminal or a log. Both programs
// show their texts through this one rule.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace platform {

class ScreenCharset {
public:
    // A character set by the name nl_langinfo(CODESET) gives it: "UTF-8",
    // "ANSI_X3.4-1968" (the C locale's ASCII), "ISO-8859-1", ...
    //
    // UTF-8: every byte shows as its code page 437 glyph, the control codes
    // too. Any other set: letters are converted ("?" where the set has
    // none); 00h..1Fh (CR and LF aside), 7Fh and 80h..9Fh show as "?";
    // box-drawing characters become ASCII lines; no byte 80h..9Fh (C1
    // controls to an 8-bit terminal) is ever produced.
    explicit ScreenCharset(std::string_view codeset);

    bool Utf8() const { return utf8_; }

    // The bytes that show one code page 437 byte (one or more).
    const std::string& Character(unsigned char c) const { return shown_[c]; }

    // A whole code page 437 text, byte by byte.
    std::string Characters(std::string_view cp437) const;

private:
    bool utf8_;
    std::array<std::string, 256> shown_;
};

// The character set of the environment's locale (LC_ALL, LC_CTYPE, LANG),
// looked up once. A locale that is not installed counts as the C locale.
const ScreenCharset& LocaleCharset();

}  // namespace platform
