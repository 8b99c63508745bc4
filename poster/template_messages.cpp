/*
 * Turns the run's file and area tables into the text of an announcement, one template section per
 * call. Each outer function builds a TemplateValues whose callbacks look values up by name, then
 * hands it to RenderSection. A file's section puts the file's own names in front of the message's.
 * The tables must be filled beforehand and are just read here; area positions count from 1, so a
 * lookup in AreaTable subtracts 1.
 */
#include "poster/template_messages.h"

#include "poster/config.h"
#include "poster/tickets.h"

#include <string_view>

namespace poster {

namespace {

// Files and bytes; a file of unknown size adds no bytes.
struct Tally {
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

// "Unknown" is the size text a ticket keeps when its file was not found; otherwise it is the
// decimal byte count.
bool SizeKnown(const FileEntry& entry) { return !(entry.SizeText == std::string_view("Unknown")); }

Tally TallyOf(const std::vector<std::size_t>& files) {
    Tally tally;
    for (std::size_t k : files) {
        ++tally.files;
        // The check must come first, since std::stoull throws on "Unknown". Sizes "1200",
        // "Unknown" and "300" give 3 files and 1500 bytes.
        if (SizeKnown(FileTable[k])) tally.bytes += std::stoull(FileTable[k].SizeText.str());
    }
    return tally;
}

// Every file of the packet: those of the areas that are announced.
Tally RunTally() {
    std::vector<std::size_t> announced;
    for (std::size_t k = 0; k < FileCount; ++k)
        if (WhyExcluded(AreaTable[FileTable[k].AreaIndex - 1].view()).empty()) announced.push_back(k);
    return TallyOf(announced);
}

std::string TicketText(std::string_view text, const MessageCharset& charset) {
    return TicketTextIn(text, TextIsUtf8(text), charset);
}

// The ticket's Areadesc (the first of the area's files that has one), else
// the configuration's AREA line for the tag.
std::string AreaDescription(std::uint16_t position, const MessageCharset& charset) {
    // Searches the whole table in filing order, so the description may come from a file outside
    // this message.
    for (std::size_t k = 0; k < FileCount; ++k)
        if (FileTable[k].AreaIndex == position && !FileTable[k].AreaDescription.empty())
            return TicketText(FileTable[k].AreaDescription.view(), charset);
    return ConfiguredTextIn(AreaDescriptionOf(AreaTable[position - 1].view()), charset);
}

// The values of a message: its area and its files, the packet's.
std::string MessageValue(std::string_view name, std::uint16_t position, const std::vector<std::size_t>& files,
                         const MessageCharset& charset) {
    if (name == "area") return TicketText(AreaTable[position - 1].view(), charset);
    if (name == "areadesc") return AreaDescription(position, charset);
    if (name == "bbs") return ConfiguredTextIn(PosterSettings.BoardName.view(), charset);
    // "runcount" tallies the run, "count" the files passed in. A name not matched by any test here
    // ends as a byte total, so a new name needs its own branch.
    Tally tally = name.starts_with("run") ? RunTally() : TallyOf(files);
    if (name == "count" || name == "runcount") return std::to_string(tally.files);
    return std::to_string(tally.bytes);
}

TemplateValues ValuesOfMessage(std::uint16_t position, const std::vector<std::size_t>& files,
                               const MessageCharset& charset) {
    TemplateValues values;
    // files and charset are held by reference: the returned values must be rendered while the
    // caller's arguments still live.
    values.value = [position, &files, &charset](std::string_view name) {
        return MessageValue(name, position, files, charset);
    };
    values.literal = [&charset](std::string_view text) { return ConfiguredTextIn(text, charset); };
    values.utf8 = charset.Written == CodePage::Utf8;
    return values;
}

// A file's own values; a ticket without a Desc has its first LDesc line
// for one.
std::string FileValue(std::string_view name, const FileEntry& entry, bool utf8, const MessageCharset& charset) {
    auto text = [&](std::string_view value) { return TicketTextIn(value, utf8, charset); };
    if (name == "file") return text(entry.FileName.view());
    if (name == "size") return SizeKnown(entry) ? entry.SizeText.str() : std::string();
    if (name == "bytes") return SizeKnown(entry) ? "(" + entry.SizeText.str() + " Bytes)" : std::string();
    if (name == "desc") {
        // With both descriptions empty this returns the empty Description, so front() is never
        // called on an empty list.
        if (!entry.Description.empty() || entry.LongDescription.empty()) return text(entry.Description.view());
        return text(entry.LongDescription.front().view());
    }
    if (name == "origin") return text(entry.Origin.view());
    if (name == "receivedfrom") return text(entry.ReceivedFrom.view());
    if (name == "date") return entry.DateText.str();
    return entry.Crc.str();  // crc, the last of a file's names
}

bool IsFilesName(std::string_view name) {
    // Keep in step with FileValue: a name missing here goes to MessageValue, and one without a
    // branch there yields the Crc.
    for (std::string_view own : {"file", "size", "bytes", "desc", "origin", "receivedfrom", "date", "crc"})
        if (name == own) return true;
    return false;
}

}  // namespace

std::string TemplateHead(const MessageTemplate& shape, std::uint16_t position, const std::vector<std::size_t>& files,
                         const MessageCharset& charset) {
    return RenderSection(shape.head, ValuesOfMessage(position, files, charset));
}

std::string TemplateAreaText(const MessageTemplate& shape, std::uint16_t position,
                             const std::vector<std::size_t>& areaFiles, const MessageCharset& charset) {
    return RenderSection(shape.area, ValuesOfMessage(position, areaFiles, charset));
}

std::string TemplateFileText(const MessageTemplate& shape, std::size_t fileIndex, const std::vector<std::size_t>& files,
                             const MessageCharset& charset) {
    const FileEntry& entry = FileTable[fileIndex];
    // One answer serves all the entry's texts, whereas TicketText judges each text by itself.
    bool utf8 = EntryIsUtf8(fileIndex);
    TemplateValues values = ValuesOfMessage(entry.AreaIndex, files, charset);
    // The capture copies the message's function before the assignment replaces it; calling
    // values.value from inside would recurse without end.
    values.value = [&entry, utf8, &charset, message = values.value](std::string_view name) {
        return IsFilesName(name) ? FileValue(name, entry, utf8, charset) : message(name);
    };
    bool descFromLong = entry.Description.empty();
    // The first LDesc line already serves as {desc} when Description is empty. Lines A, B, C then
    // leave B and C; with a Description all three stay.
    for (std::size_t i = descFromLong ? 1 : 0; i < entry.LongDescription.size(); ++i)
        values.ldesc.push_back(TicketTextIn(entry.LongDescription[i].view(), utf8, charset));
    return RenderSection(shape.file, values);
}

std::string TemplateMessageEnd(const MessageTemplate& shape, std::uint16_t position,
                               const std::vector<std::size_t>& files, const MessageCharset& charset) {
    return RenderSection(shape.foot, ValuesOfMessage(position, files, charset));
}

}  // namespace poster
