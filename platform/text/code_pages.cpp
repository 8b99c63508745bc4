/*
 * Converts text between UTF-8 and the sets in kPages, a character at a time: code page 437 goes
 * through the cp437 functions, the others through iconv. ASCII text and the UTF-8 page are
 * returned as they came, before any converter is opened. What has no form on the other side
 * becomes '?', so callers get text back and no error. Converters and the tables of upper bytes are
 * filled on first use and shared by later calls.
 */
#include "platform/text/code_pages.h"

#include "platform/text/cp437.h"
#include "platform/text/screen_text.h"
#include "platform/text/utf8.h"

#include <array>
#include <iconv.h>
#include <strings.h>

namespace platform {

namespace {

struct NamedPage {
    std::string_view name;
    const char* iconvName;  // glibc's
};

// In the order of CodePage.
constexpr std::array<NamedPage, 8> kPages = {{{"CP437", "IBM437"},
                                              {"CP850", "IBM850"},
                                              {"CP852", "IBM852"},
                                              {"CP866", "IBM866"},
                                              {"CP1251", "CP1251"},
                                              {"KOI8-R", "KOI8-R"},
                                              {"LATIN-1", "ISO-8859-1"},
                                              {"UTF-8", "UTF-8"}}};

// The enum's value is the index, so a new page needs its entry at the same place in both.
const NamedPage& Named(CodePage page) { return kPages[static_cast<std::size_t>(page)]; }

// What iconv_open returns on failure. It differs from nullptr, which marks a converter not yet
// tried, so a failed open is remembered and not repeated.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One converter a direction and set, opened when first needed and kept for
// the run: a run converts many short texts.
iconv_t Converter(CodePage page, bool toPage) {
    static std::array<std::array<iconv_t, 2>, kPages.size()> open = [] {
        std::array<std::array<iconv_t, 2>, kPages.size()> none;
        for (auto& pair : none) pair = {nullptr, nullptr};
        return none;
    }();
    iconv_t& converter = open[static_cast<std::size_t>(page)][toPage ? 1 : 0];
    if (converter == nullptr) {
        const char* set = Named(page).iconvName;
        converter = toPage ? iconv_open(set, "UTF-8") : iconv_open("UTF-8", set);
    }
    return converter;
}

// The bytes of one conversion through iconv; empty when the input has no
// form in the output's set (iconv without //TRANSLIT guesses nothing).
std::string ThroughIconv(iconv_t converter, std::string_view input) {
    if (converter == kNoConverter) return {};
    // Room for one character, which is all the callers pass; copy would cut longer input to 8
    // bytes.
    char in[8], out[16];
    std::size_t inLeft = input.copy(in, sizeof in), outLeft = sizeof out;
    char* inAt = in;
    char* outAt = out;
    // Puts the kept converter back in its initial state, so nothing from an earlier text, even a
    // failed one, carries over.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    return std::string(out, static_cast<std::size_t>(outAt - out));
}

bool IsC1Control(char32_t c) { return c >= 0x80 && c <= 0x9F; }

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    return true;
}

// One character (not ASCII) in a set of one byte a character; '?' where it
// has none.
std::string OneCharacterIn(std::string_view utf8, CodePage page) {
    char32_t c = DecodeUtf8(utf8);
    if (IsC1Control(c)) return "?";
    if (page == CodePage::Cp437) {
        // Glyphs placed below 20h or at 7Fh, such as "⌂", become '?': in text those bytes would
        // act as control codes.
        unsigned char byte = UnicodeToCp437(c);
        return byte >= 0x20 && byte != 0x7F ? std::string(1, static_cast<char>(byte)) : "?";
    }
    std::string converted = ThroughIconv(Converter(page, true), utf8);
    return converted.size() == 1 ? converted : "?";
}

// The UTF-8 form of every byte 80h..FFh of a set, read from iconv once.
const std::array<std::string, 128>& UpperHalf(CodePage page) {
    static std::array<std::array<std::string, 128>, kPages.size()> halves;
    static std::array<bool, kPages.size()> read{};
    std::size_t index = static_cast<std::size_t>(page);
    if (!read[index]) {
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            std::string& utf8 = halves[index][byte - 0x80];
            if (page == CodePage::Cp437) AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(byte)));
            else utf8 = ThroughIconv(Converter(page, false), std::string(1, static_cast<char>(byte)));
            // Covers bytes the set leaves undefined, and a converter that did not open: then the
            // whole half reads '?'.
            if (utf8.empty()) utf8 = "?";
        }
        read[index] = true;
    }
    return halves[index];
}

}  // namespace

bool CodePageNamed(std::string_view name, CodePage& page) {
    for (std::size_t k = 0; k < kPages.size(); ++k) {
        // Case is ignored, so "koi8-r" matches. Sizes are compared first, or a mere prefix such as
        // "CP8" would match. On false, page is left untouched.
        if (name.size() == kPages[k].name.size() && strncasecmp(name.data(), kPages[k].name.data(), name.size()) == 0) {
            page = static_cast<CodePage>(k);
            return true;
        }
    }
    return false;
}

std::string_view CodePageName(CodePage page) { return Named(page).name; }

std::string CodePageNames() {
    std::string names;
    for (const NamedPage& named : kPages) names += (names.empty() ? "" : ", ") + std::string(named.name);
    return names;
}

std::string Utf8ToCodePage(std::string_view utf8, CodePage page) {
    if (page == CodePage::Utf8 || IsAscii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        std::size_t length = Utf8CharacterLength(utf8);
        if (length == 1) out += utf8[0];
        else out += length == 0 ? "?" : OneCharacterIn(utf8.substr(0, length), page);
        // A length of 0 means no valid character starts here: one '?' goes out and one byte is
        // dropped, so the loop always advances. "é" (C3 A9) has length 2 and becomes the single
        // byte 82h in CP437.
        utf8.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

std::string CodePageToUtf8(std::string_view text, CodePage page) {
    if (page == CodePage::Utf8 || IsAscii(text)) return std::string(text);
    const std::array<std::string, 128>& upper = UpperHalf(page);
    std::string out;
    // Only a first guess: box characters take three bytes in UTF-8, and the string then grows.
    out.reserve(text.size() * 2);
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) out += c;
        else out += upper[byte - 0x80];
    }
    return out;
}

}  // namespace platform
