#include "poster/charset.h"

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

bool TextIsUtf8(std::string_view text) { return HasHighBytes(text) && IsUtf8(text); }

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

MessageCharset CharsetOfMessage(bool withUtf8TicketText, const PosterOptions& options) {
    if (options.Charset) {
        CodePage node = *options.Charset;
        return {node, node == CodePage::Utf8 ? CodePage::Cp437 : node, true};
    }
    // Only the control lines say a set, so only with them is a message of
    // a node without one written in UTF-8.
    bool utf8 = options.WriteControlLines && withUtf8TicketText;
    return {utf8 ? CodePage::Utf8 : CodePage::Cp437, CodePage::Cp437, false};
}

MessageCharset CharsetOfMessage(const std::vector<std::size_t>& files, const PosterOptions& options) {
    // Only a message of a node without a set, with the control lines,
    // depends on its files: the others never look at them.
    bool depends = !options.Charset && options.WriteControlLines;
    return CharsetOfMessage(depends && AnyEntryIsUtf8(files), options);
}

namespace {

// A text of one set in another.
std::string Recoded(std::string_view text, CodePage from, CodePage to) {
    if (from == to) return std::string(text);
    if (from == CodePage::Utf8) return platform::Utf8ToCodePage(text, to);
    return platform::Utf8ToCodePage(platform::CodePageToUtf8(text, from), to);
}

}  // namespace

std::string TicketTextIn(std::string_view text, bool cameInUtf8, const MessageCharset& charset) {
    return Recoded(text, cameInUtf8 ? CodePage::Utf8 : charset.Others, charset.Written);
}

std::string ConfiguredTextIn(std::string_view text, const MessageCharset& charset) {
    bool utf8 = charset.Chosen && TextIsUtf8(text);
    return Recoded(text, utf8 ? CodePage::Utf8 : charset.Others, charset.Written);
}

std::string ChrsValue(CodePage page) {
    // The level: 2 for a set of one byte a character, 4 for UTF-8.
    return std::string(platform::CodePageName(page)) + (page == CodePage::Utf8 ? " 4" : " 2");
}

CodePage CodePageOfChrs(std::string_view value) {
    std::string_view name = value.substr(0, value.find(' '));
    CodePage page = CodePage::Cp437;
    return platform::CodePageNamed(name, page) ? page : CodePage::Cp437;
}

std::string Cp437ToUtf8Text(std::string_view text) { return platform::CodePageToUtf8(text, CodePage::Cp437); }

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // The byte at maxBytes exists because the text is longer. If it continues a character, the cut
    // moves back to that character's start: C3h A9h cut to 1 byte gives an empty text.
    std::size_t end = maxBytes;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

}  // namespace poster
