#include "poster/charset.h"

#include "platform/text/cp437.h"
#include "poster/tickets.h"

namespace poster {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

bool HasHighBytes(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F) return true;
    return false;
}

bool EntryIsUtf8(const FileEntry& entry) {
    bool high = false;
    bool wellFormed = true;
    auto check = [&](std::string_view text) {
        if (!wellFormed) return;
        wellFormed = IsUtf8(text);
        high = high || HasHighBytes(text);
    };
    for (std::string_view text :
         {AreaTable[entry.AreaIndex - 1].view(), entry.FileName.view(), entry.Origin.view(), entry.Description.view()})
        check(text);
    for (const Text<255>& line : entry.LongDescription) check(line.view());
    return wellFormed && high;
}

bool EntryIsUtf8(std::size_t fileIndex) { return EntryIsUtf8(FileTable[fileIndex]); }

bool AnyEntryIsUtf8(const std::vector<std::size_t>& files) {
    for (std::size_t k : files)
        if (EntryIsUtf8(k)) return true;
    return false;
}

std::string Cp437ToUtf8Text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            platform::AppendUtf8(out, platform::Cp437ToUnicode(byte));
        }
    }
    return out;
}

std::string InCharset(std::string_view cp437, bool utf8) { return utf8 ? Cp437ToUtf8Text(cp437) : std::string(cp437); }

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

}  // namespace poster
