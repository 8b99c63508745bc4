#include "platform/text/screen_text.h"

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

namespace platform {

namespace {

constexpr std::string_view kAsciiCodeset = "ANSI_X3.4-1968";

bool IsUtf8Name(const std::string& codeset) {
    return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "UTF8") == 0;
}

// A byte that a terminal or a log reader would take for a control: C0, DEL
// and C1 (80h..9Fh is CSI, OSC and the like on an 8-bit terminal).
bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F); }

bool AllVisible(const std::string& bytes) {
    for (char b : bytes)
        if (IsControlByte(static_cast<unsigned char>(b))) return false;
    return true;
}

// One character through iconv, from its Unicode form (our own table, so
// that no code page 437 converter needs to be installed); empty when the
// set has no such character. The shift state is reset before and flushed
// after, so every character stands alone.
std::string ConvertOne(iconv_t toSet, char32_t unicode) {
    std::string utf8;
    AppendUtf8(utf8, unicode);
    char in[8], out[32];
    utf8.copy(in, sizeof in);
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = utf8.size(), outLeft = sizeof out;
    iconv(toSet, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toSet, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    if (iconv(toSet, nullptr, nullptr, &outAt, &outLeft) == static_cast<std::size_t>(-1)) return {};
    return std::string(out, static_cast<std::size_t>(outAt - out));
}

std::string ShownOutsideUtf8(unsigned char c, iconv_t toSet) {
    if (c == '\r' || c == '\n') return std::string(1, static_cast<char>(c));
    // 80h..9Fh are letters in code page 437 (é is 82h): converted like the
    // others, and what they become is checked for control bytes below.
    if (c < 0x20 || c == 0x7F) return "?";
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (char line = AsciiLine(c)) return std::string(1, line);
    if (toSet == reinterpret_cast<iconv_t>(-1)) return "?";
    std::string converted = ConvertOne(toSet, Cp437ToUnicode(c));
    // A set may place a letter on a control byte (KOI8-R puts ≈ on 95h).
    if (converted.empty() || !AllVisible(converted)) return "?";
    return converted;
}

// Characters that are no ASCII control and yet change what a terminal or
// a reader shows: the C1 controls, the bidirectional marks, embeddings,
// overrides and isolates, the zero-width and other invisible format
// characters, the line and paragraph separators, the byte-order mark and
// the tag characters.
bool IsHiddenControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

// A converter from UTF-8 to a set, opened when a text first needs it: most
// texts hold only characters that code page 437 has too.
class LazyConverter {
public:
    explicit LazyConverter(const std::string& codeset) : codeset_(codeset) {}
    LazyConverter(const LazyConverter&) = delete;
    LazyConverter& operator=(const LazyConverter&) = delete;
    ~LazyConverter() {
        if (opened_ && toSet_ != kNone) iconv_close(toSet_);
    }

    // The character in the set; empty when the set has none.
    std::string Convert(char32_t c) {
        if (!opened_) {
            toSet_ = iconv_open(codeset_.c_str(), "UTF-8");
            opened_ = true;
        }
        return toSet_ == kNone ? std::string() : ConvertOne(toSet_, c);
    }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    const std::string& codeset_;
    iconv_t toSet_ = kNone;
    bool opened_ = false;
};

// The one character that a UTF-8 text holds; 0 when it holds another count.
char32_t OnlyCharacter(const std::string& utf8) {
    if (utf8.empty() || utf8.size() != Utf8SequenceLength(static_cast<unsigned char>(utf8[0]))) return 0;
    return DecodeUtf8(utf8);
}

// The code page 437 byte of one typed byte of the set, through Unicode.
std::uint8_t TypedOutsideUtf8(unsigned char byte, iconv_t fromSet) {
    if (byte < 0x80) return byte;
    if (fromSet == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char* inAt = in;
    char* outAt = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(fromSet, nullptr, nullptr, nullptr, nullptr);
    if (iconv(fromSet, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return 0;
    return UnicodeToCp437(OnlyCharacter(std::string(out, static_cast<std::size_t>(outAt - out))));
}

// Through setlocale, given back at once: newlocale keeps memory of its own
// for good when LOCPATH is set.
std::string LocaleCodeset() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    std::string before(current != nullptr ? current : "C");
    if (setlocale(LC_CTYPE, "") == nullptr) return std::string(kAsciiCodeset);
    const char* codeset = nl_langinfo(CODESET);
    std::string name(codeset != nullptr && *codeset != '\0' ? std::string_view(codeset) : kAsciiCodeset);
    setlocale(LC_CTYPE, before.c_str());
    return name;
}

}  // namespace

ScreenCharset::ScreenCharset(std::string_view codeset) : codeset_(codeset) {
    const std::string& name = codeset_;
    utf8_ = IsUtf8Name(name);
    if (utf8_) {
        for (int c = 0; c < 256; ++c) AppendUtf8(shown_[c], Cp437ToUnicode(static_cast<unsigned char>(c)));
        NoteBytesShownAsThemselves();
        return;
    }
    // No //TRANSLIT: a character the set lacks shows as "?", not as a guess.
    iconv_t toSet = iconv_open(name.c_str(), "UTF-8");
    for (int c = 0; c < 256; ++c) shown_[c] = ShownOutsideUtf8(static_cast<unsigned char>(c), toSet);
    if (toSet != reinterpret_cast<iconv_t>(-1)) iconv_close(toSet);
    iconv_t fromSet = iconv_open("UTF-8", name.c_str());
    for (int c = 0; c < 256; ++c) typed_[c] = TypedOutsideUtf8(static_cast<unsigned char>(c), fromSet);
    if (fromSet != reinterpret_cast<iconv_t>(-1)) iconv_close(fromSet);
    NoteBytesShownAsThemselves();
}

void ScreenCharset::NoteBytesShownAsThemselves() {
    for (int c = 0; c < 256; ++c) {
        const std::string& shown = InLine(static_cast<unsigned char>(c));
        asItself_[c] = shown.size() == 1 && static_cast<unsigned char>(shown[0]) == c;
    }
}

std::string ScreenCharset::Characters(std::string_view cp437) const {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) out += shown_[static_cast<unsigned char>(c)];
    return out;
}

std::string ScreenCharset::Utf8InLine(std::string_view utf8) const {
    std::string out;
    out.reserve(utf8.size());
    LazyConverter toSet(codeset_);
    while (!utf8.empty()) {
        std::size_t length = Utf8CharacterLength(utf8);
        if (length <= 1) {
            out += length == 1 ? InLine(static_cast<unsigned char>(utf8[0])) : questionMark_;
            utf8.remove_prefix(1);
            continue;
        }
        std::string_view bytes = utf8.substr(0, length);
        utf8.remove_prefix(length);
        char32_t c = DecodeUtf8(bytes);
        if (IsHiddenControl(c)) {
            out += questionMark_;
        } else if (utf8_) {
            out += bytes;
        } else if (unsigned char cp437 = UnicodeToCp437(c); cp437 != 0) {
            out += InLine(cp437);
        } else {
            std::string converted = toSet.Convert(c);
            out += converted.empty() || !AllVisible(converted) ? questionMark_ : converted;
        }
    }
    return out;
}

std::string ScreenCharset::TextInLine(std::string_view text, CodePage page) const {
    if (page == CodePage::Utf8) return Utf8InLine(text);
    if (page != CodePage::Cp437) return Utf8InLine(CodePageToUtf8(text, page));
    std::string out;
    out.reserve(text.size());
    for (char c : text) out += InLine(static_cast<unsigned char>(c));
    return out;
}

std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

char32_t DecodeUtf8(std::string_view sequence) {
    unsigned char lead = static_cast<unsigned char>(sequence[0]);
    std::size_t length = sequence.size();
    char32_t c = length == 1 ? lead : (lead & (0x7F >> length));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    return c;
}

const ScreenCharset& LocaleCharset() {
    static const ScreenCharset charset(LocaleCodeset());
    return charset;
}

const ScreenCharset& Utf8Charset() {
    static const ScreenCharset charset("UTF-8");
    return charset;
}

}  // namespace platform
