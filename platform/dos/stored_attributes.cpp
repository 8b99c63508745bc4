#include "platform/dos/stored_attributes.h"

#include <cstddef>

namespace platform {

namespace {

// NDR as Samba packs it: little-endian numbers, each at an offset (from the
// start of the value) that is a multiple of its size.
class NdrReader {
public:
    NdrReader(std::string_view bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}

    bool Uint16(std::uint16_t& value) {
        if (!Align(2) || Left() < 2) return false;
        value = static_cast<std::uint16_t>(Byte(0) | Byte(1) << 8);
        offset_ += 2;
        return true;
    }
    bool Uint32(std::uint32_t& value) {
        if (!Align(4) || Left() < 4) return false;
        value = Byte(0) | Byte(1) << 8 | Byte(2) << 16 | static_cast<std::uint32_t>(Byte(3)) << 24;
        offset_ += 4;
        return true;
    }
    // Fields of no interest here: their bytes must be there all the same.
    bool Skip(std::size_t count) {
        if (Left() < count) return false;
        offset_ += count;
        return true;
    }
    // A NUL-terminated string, taken whole.
    bool SkipString() {
        std::size_t nul = bytes_.find('\0', offset_);
        if (nul == std::string_view::npos) return false;
        offset_ = nul + 1;
        return true;
    }

private:
    std::size_t Left() const { return bytes_.size() - offset_; }
    std::uint32_t Byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[offset_ + at]); }
    bool Align(std::size_t size) { return Skip((size - offset_ % size) % size); }

    std::string_view bytes_;
    std::size_t offset_;
};

// Where the attribute word stands in each info version (librpc/idl/xattr.idl).
struct InfoLayout {
    std::uint16_t version;
    bool validFlags;             // a word of valid-flags before it (3 to 5)
    bool otherFlags;             // a word of other flags before it (2)
    std::size_t bytesAfterWord;  // the fixed fields after it
    bool nameAfter;              // then a NUL-terminated name (2)
};

constexpr InfoLayout kLayouts[] = {
    {1, false, false, 4 + 8 + 8 + 8 + 8, false},    // ea_size, size, alloc_size, create_time, change_time
    {2, false, true, 4 + 8 + 8 + 8 + 8 + 8, true},  // the same, write_time, name
    {3, true, false, 4 + 8 + 8 + 8 + 8, false},     // as 1
    {4, true, false, 8 + 8, false},                 // itime, create_time
    {5, true, false, 8, false},                     // create_time
};

constexpr std::uint32_t kAttributeValid = 0x1;  // XATTR_DOSINFO_ATTRIB

// DOS keeps the low byte of the word (read-only to archive).
std::uint8_t AttributeByte(std::uint32_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::uint8_t> FromHexText(std::string_view text) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return {};
    std::uint32_t word = 0;
    for (char c : text.substr(2)) {
        int digit = HexDigit(c);
        if (digit < 0) return {};
        word = word << 4 | static_cast<std::uint32_t>(digit);
    }
    return AttributeByte(word);
}

std::optional<std::uint8_t> FromNdr(NdrReader ndr) {
    std::uint16_t version = 0, level = 0;
    if (!ndr.Uint16(version) || !ndr.Uint16(level) || level != version) return {};
    for (const InfoLayout& layout : kLayouts) {
        if (layout.version != version) continue;
        std::uint32_t validFlags = kAttributeValid, otherFlags = 0, word = 0;
        if (layout.validFlags && !ndr.Uint32(validFlags)) return {};
        if (layout.otherFlags && !ndr.Uint32(otherFlags)) return {};
        if (!ndr.Uint32(word) || !ndr.Skip(layout.bytesAfterWord)) return {};
        if (layout.nameAfter && !ndr.SkipString()) return {};
        if ((validFlags & kAttributeValid) == 0) return {};
        return AttributeByte(word);
    }
    return {};
}

}  // namespace

std::optional<std::uint8_t> ParseStoredAttributes(std::string_view value) {
    // The text alone, or the text and nothing after its NUL: the old form.
    std::size_t nul = value.find('\0');
    if (nul == std::string_view::npos || nul + 1 == value.size()) return FromHexText(value.substr(0, nul));
    return FromNdr(NdrReader(value, nul + 1));
}

}  // namespace platform
