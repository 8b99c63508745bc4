// Any bytes as the poster meets them in a ticket: the decision that they
// are UTF-8 agrees with iconv's; code page 437 becomes UTF-8 and comes back
// byte for byte; a UTF-8 text is cut only between characters; and neither
// kind of text reaches a screen or a log with a control byte, in UTF-8 (one
// character shown for each character or stray byte) and in other sets.
#include "platform/text/cp437.h"
#include "platform/text/screen_text.h"
#include "platform/text/utf8.h"
#include "poster/charset.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <string>
#include <string_view>

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

// What iconv's own decoder says of the text.
bool IconvTakesAsUtf8(std::string_view text) {
    static const iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
    Require(decoder != reinterpret_cast<iconv_t>(-1));
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    std::string in(text);
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    char out[4096];
    while (inLeft > 0) {
        char* outAt = out;
        std::size_t outLeft = sizeof out;
        if (iconv(decoder, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) && errno != E2BIG)
            return false;
    }
    return true;
}

// The characters of a UTF-8 text, a stray byte counting as one.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        std::size_t length = platform::Utf8CharacterLength(text);
        text.remove_prefix(length == 0 ? 1 : length);
        ++count;
    }
    return count;
}

void CheckValidity(std::string_view bytes) {
    bool utf8 = platform::IsUtf8(bytes);
    Require(utf8 == IconvTakesAsUtf8(bytes));
    if (!utf8) return;
    // Well-formed: decoding and encoding again gives the same bytes.
    std::string again;
    for (std::string_view rest = bytes; !rest.empty();) {
        std::size_t length = platform::Utf8CharacterLength(rest);
        Require(length >= 1 && length <= 4);
        platform::AppendUtf8(again, platform::DecodeUtf8(rest.substr(0, length)));
        rest.remove_prefix(length);
    }
    Require(again == bytes);
}

void CheckCodePage437(std::string_view bytes) {
    std::string glyphs = platform::Cp437ToUtf8(bytes);
    std::string text = poster::Cp437ToUtf8Text(bytes);
    Require(platform::IsUtf8(glyphs) && platform::IsUtf8(text));
    Require(CharacterCount(glyphs) == bytes.size() && CharacterCount(text) == bytes.size());
    // Every byte comes back from its character (00h is shown as a blank).
    std::string_view rest = text;
    for (char b : bytes) {
        unsigned char byte = static_cast<unsigned char>(b);
        std::size_t length = platform::Utf8CharacterLength(rest);
        char32_t c = platform::DecodeUtf8(rest.substr(0, length));
        rest.remove_prefix(length);
        Require(byte < 0x80 ? c == byte : platform::UnicodeToCp437(c) == byte);
    }
}

void CheckCut(std::string_view bytes) {
    if (bytes.empty() || !platform::IsUtf8(bytes.substr(1))) return;
    std::size_t maxBytes = static_cast<unsigned char>(bytes[0]) % 64;
    std::string_view text = bytes.substr(1);
    std::string_view cut = poster::CutUtf8(text, maxBytes);
    Require(text.starts_with(cut) && platform::IsUtf8(cut));
    Require(cut.size() == text.size() || (cut.size() <= maxBytes && cut.size() + 4 > maxBytes));
}

bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F); }

void CheckShown(const platform::ScreenCharset& charset, std::string_view bytes, bool ascii) {
    for (const std::string& shown : {charset.Utf8InLine(bytes), charset.Characters(bytes)}) {
        Require(!shown.empty() || bytes.empty());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            unsigned char b = static_cast<unsigned char>(shown[i]);
            unsigned char next = i + 1 < shown.size() ? static_cast<unsigned char>(shown[i + 1]) : 0;
            if (charset.Utf8()) {
                Require(b >= 0x20 && b != 0x7F && !(b == 0xC2 && next >= 0x80 && next <= 0x9F));
            } else {
                // Characters() keeps CR and LF; Utf8InLine never does.
                Require(!IsControlByte(b) || b == '\r' || b == '\n');
                Require(!ascii || b < 0x80);
            }
        }
    }
    std::string inLine = charset.Utf8InLine(bytes);
    Require(inLine.find_first_of("\r\n") == std::string::npos);
    if (charset.Utf8()) Require(platform::IsUtf8(inLine) && CharacterCount(inLine) == CharacterCount(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::ScreenCharset ascii("ANSI_X3.4-1968");
    static const platform::ScreenCharset latin1("ISO-8859-1");
    static const platform::ScreenCharset koi8("KOI8-R");
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckValidity(bytes);
    CheckCodePage437(bytes);
    CheckCut(bytes);
    CheckShown(platform::Utf8Charset(), bytes, false);
    CheckShown(ascii, bytes, true);
    CheckShown(latin1, bytes, false);
    CheckShown(koi8, bytes, false);
    return 0;
}
