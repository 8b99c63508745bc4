// Any bytes as a received archive: libarchive reads them in memory, and
// whatever it finds, a description comes out as the poster announces one
// (at most 20 lines of at most 79 characters, no line end inside a line,
// no trailing blank, no empty last line) or not at all. The same holds for
// the bytes taken as a description file's text.
#include "platform/text/utf8.h"
#include "poster/diz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

// Characters of UTF-8 when the line is well-formed (a line cut never
// holds half a character), else bytes of code page 437.
std::size_t Characters(std::string_view line) {
    if (!platform::IsUtf8(line)) return line.size();
    std::size_t count = 0;
    for (std::size_t at = 0; at < line.size(); ++count) at += platform::Utf8CharacterLength(line.substr(at));
    return count;
}

void RequireDescriptionLines(const std::vector<std::string>& lines) {
    Require(lines.size() <= poster::MaxDizLines);
    if (lines.empty()) return;
    Require(!lines.back().empty());
    for (const std::string& line : lines) {
        Require(line.size() <= 255);
        Require(line.find_first_of("\r\n\x1A") == std::string::npos);
        Require(line.empty() || (line.back() != ' ' && line.back() != '\t'));
        Require(Characters(line) <= poster::MaxDizLineCharacters);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    poster::ArchiveDescription found = poster::DescriptionInArchiveBytes(bytes);
    Require(found.Outcome != poster::DizOutcome::Unreadable && found.Outcome != poster::DizOutcome::Changed);
    Require((found.Outcome == poster::DizOutcome::Found) == !found.Lines.empty());
    if (found.Outcome == poster::DizOutcome::Found)
        Require(found.Member == "FILE_ID.DIZ" || found.Member == "DESC.SDI");
    RequireDescriptionLines(found.Lines);
    RequireDescriptionLines(poster::DescriptionLines(bytes));
    return 0;
}
