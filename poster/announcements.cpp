#include "poster/announcements.h"

#include "platform/program/standard_output.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/config.h"
#include "poster/control_lines.h"
#include "poster/log.h"
#include "poster/packet.h"
#include "poster/tickets.h"

#include <utility>
#include <vector>

namespace poster {

namespace {

constexpr std::string_view LineEnd = "\r\n";
// "Origin : " stands at the 46th character of a file line whose name and
// size leave room for it.
constexpr std::size_t OriginColumn = 45;
// The origin line of a message (FTS-0004).
constexpr std::size_t OriginLineLimit = 79;
// The description's text, and every further description line under it.
const std::string DescriptionIndent(15, ' ');

std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find(LineEnd);
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + LineEnd.size());
    }
    return lines;
}

}  // namespace

// Both lines are built without the 255-character limit, so a long
// description keeps its line ends.
namespace {

// The file line, appended to a text (so that an entry is built in one string).
void AppendFileLine(std::string& line, std::size_t fileIndex) {
    const FileEntry& entry = FileTable[fileIndex];
    std::size_t start = line.size();
    line += "Filename    :  ";
    line += entry.FileName.view();
    line += "  ";
    bool sized = !(entry.SizeText == std::string_view("Unknown"));
    if (sized) {
        line += "(";
        line += entry.SizeText.view();
        line += " Bytes)";
    }
    // A long name or size pushes the origin on: two blanks after the size.
    if (line.size() - start < OriginColumn) {
        line.append(OriginColumn - (line.size() - start), ' ');
    } else if (sized) {
        line += "  ";
    }
    line += "Origin : ";
    line += entry.Origin.view();
    line += LineEnd;
}

// The description lines, appended to a text.
void AppendDescriptionLine(std::string& line, std::size_t fileIndex) {
    const FileEntry& entry = FileTable[fileIndex];
    line += "Description :  ";
    bool first = true;
    auto add = [&](std::string_view text) {
        // An empty line (a description file's) carries no blanks.
        if (!first && !text.empty()) line += DescriptionIndent;
        first = false;
        line += text;
        line += LineEnd;
    };
    if (!entry.Description.empty()) add(entry.Description.view());
    for (const Text<255>& more : entry.LongDescription) add(more.view());
    if (first) line += LineEnd;
    line += LineEnd;
}

// Both lines of a file in one string.
std::string EntryLines(std::size_t fileIndex) {
    std::string text;
    text.reserve(256);
    AppendFileLine(text, fileIndex);
    AppendDescriptionLine(text, fileIndex);
    return text;
}

}  // namespace

std::string FileLine(std::size_t fileIndex) {
    std::string line;
    AppendFileLine(line, fileIndex);
    return line;
}

// The description, then every long description line of the ticket under
// its text; with no description the first of those takes its place.
std::string DescriptionLine(std::size_t fileIndex) {
    std::string line;
    AppendDescriptionLine(line, fileIndex);
    return line;
}

namespace {

const PosterSettingsRecord& Settings() { return PosterSettings; }

// A configured text in the message's character set.
std::string Configured(std::string_view text, bool utf8) { return InCharset(text, utf8); }

// A ticket's text goes out as it came when it is UTF-8 in a UTF-8 message;
// any other text of a UTF-8 message is code page 437 and converted.
std::string FromTicket(std::string_view text, bool textIsUtf8, bool utf8) {
    return utf8 && !textIsUtf8 ? Cp437ToUtf8Text(text) : std::string(text);
}

// The same for a text built here, which is kept when it goes out as it is.
std::string FromTicket(std::string&& text, bool textIsUtf8, bool utf8) {
    return utf8 && !textIsUtf8 ? Cp437ToUtf8Text(text) : std::move(text);
}

// Whether a message of these files is written in UTF-8. Only the control
// lines say a character set, so only with them is a message ever written
// in UTF-8.
bool AnyUtf8(const std::vector<std::size_t>& files, const PosterOptions& options) {
    return options.WriteControlLines && AnyEntryIsUtf8(files);
}

// " * Origin: TEXT (ADDRESS)" within 79 characters: the text is cut, the
// address never.
std::string OriginLine() {
    const PosterSettingsRecord& s = Settings();
    bool blank = s.OriginAddress.view().find_first_not_of(" \t") == std::string_view::npos;
    std::string tail = " (" + (blank ? s.OriginAddress.str() : AddressText(s.Origin)) + ")";
    std::string head = " * Origin: ";
    std::size_t room = OriginLineLimit > head.size() + tail.size() ? OriginLineLimit - head.size() - tail.size() : 0;
    return head + std::string(s.OriginLine.view().substr(0, room)) + tail;
}

std::string MessageTrailer(bool utf8) {
    const PosterSettingsRecord& s = Settings();
    std::string trailer;
    if (!s.Comment1.empty()) trailer += s.Comment1.str() + std::string(LineEnd);
    if (!s.Comment2.empty()) trailer += s.Comment2.str() + std::string(LineEnd) + std::string(LineEnd);
    trailer += "--- Quillox V1.3";
    trailer += LineEnd;
    trailer += OriginLine();
    trailer += LineEnd;
    return Configured(trailer, utf8);
}

std::string Heading(const Text<255>& area, bool utf8) {
    return std::string(LineEnd) + "The Following File(s) have been received in area " +
           FromTicket(area, IsUtf8(area), utf8) + std::string(LineEnd) + std::string(LineEnd);
}

// A file's lines as they go into a message of that character set.
std::string EntryText(std::size_t k, bool utf8) { return FromTicket(EntryLines(k), EntryIsUtf8(k), utf8); }

// One area's announcement: its files, in one message or in parts.
struct AreaPlan {
    std::uint16_t Position = 0;
    std::vector<std::vector<std::size_t>> Parts;  // the files of each part
};

std::vector<std::size_t> FilesOfArea(std::uint16_t position) {
    std::vector<std::size_t> files;
    for (std::size_t k = 0; k < FileCount; ++k)
        if (FileTable[k].AreaIndex == position) files.push_back(k);
    return files;
}

// The text of a message besides its files: the AREA line, the control
// lines, the heading and the trailer.
std::size_t MessageOverhead(const Text<255>& area, bool utf8, const PosterOptions& options) {
    std::size_t size = Heading(area, utf8).size() + MessageTrailer(utf8).size();
    // The target decides the AREA line, and whether the control lines
    // are a netmail's.
    MessageTarget = AnnounceTarget(area);
    if (!IsNetmail()) size += AreaLine(Configured(MessageTarget, utf8)).size();
    size += options.WriteControlLines ? ControlLinesSize() : AddressingLines(false).size();
    return size;
}

// The files in parts whose text stays within SplitBytes, cut only between
// two files; a file too large for any part has a part of its own. Sizes are
// those of UTF-8 when a file of the area brought UTF-8, so that a part
// keeps within the limit whichever set it is written in.
std::vector<std::vector<std::size_t>> SplitIntoParts(const std::vector<std::size_t>& files, const Text<255>& area,
                                                     const PosterOptions& options) {
    bool utf8 = AnyUtf8(files, options);
    std::size_t overhead = MessageOverhead(area, utf8, options);
    std::vector<std::vector<std::size_t>> parts(1);
    std::size_t size = overhead;
    for (std::size_t k : files) {
        std::size_t entry = options.SplitBytes == 0 ? 0 : EntryText(k, utf8).size();
        if (options.SplitBytes != 0 && !parts.back().empty() && size + entry > options.SplitBytes) {
            parts.emplace_back();
            size = overhead;
        }
        parts.back().push_back(k);
        size += entry;
    }
    return parts;
}

std::vector<AreaPlan> PlanAnnouncements(const PosterOptions& options) {
    std::vector<AreaPlan> plan;
    for (std::uint16_t p = 1; p <= AreaCount; ++p) {
        const Text<255>& area = AreaTable[p - 1];
        if (std::string why = WhyExcluded(area); !why.empty()) {
            for (std::size_t k : FilesOfArea(p)) {
                bool utf8 = EntryIsUtf8(k);
                Log(LogProgressMark,
                    FileTable[k].FileName.str() + " in area " + area.str() +
                        " is not announced: " + InCharset(why, utf8),
                    utf8);
            }
            continue;
        }
        plan.push_back({p, SplitIntoParts(FilesOfArea(p), area, options)});
    }
    return plan;
}

// The screen shows each area once, with all its files, as the tickets
// gave them: a file's lines in UTF-8 when its entry came in UTF-8, the
// area's name when one of its entries did (as a message with the control
// lines has them).
void ShowArea(const AreaPlan& area) {
    bool areaUtf8 = false;
    for (const std::vector<std::size_t>& part : area.Parts) areaUtf8 = areaUtf8 || AnyEntryIsUtf8(part);
    platform::WriteOutputLine();
    platform::WriteOutputLine("File info");
    platform::WriteOutputLine("Received in area " + AreaTable[area.Position - 1].str(), areaUtf8);
    for (const std::vector<std::size_t>& part : area.Parts) {
        for (std::size_t k : part) {
            platform::WriteOutputLine();
            bool utf8 = EntryIsUtf8(k);
            std::string text = EntryLines(k);
            for (std::string_view line : LinesOf(text)) platform::WriteOutputLine(line, utf8);
            platform::WriteOutputLine();
        }
    }
}

}  // namespace

void WriteMessageTrailer(bool utf8) {
    WritePacketText(MessageTrailer(utf8));
    WriteNul();
}

void WriteAnnouncements(const PosterOptions& options) {
    platform::WriteOutputLine("Creating Message Packet");
    std::vector<AreaPlan> plan = PlanAnnouncements(options);
    if (options.WriteControlLines) {
        std::size_t messages = 0;
        for (const AreaPlan& area : plan) messages += area.Parts.size();
        ReserveSerials(messages, options);
    }
    WritePacketHeader(options);
    PacketFile.SetRoutine("WriteAnnouncements");
    // Every part takes the minute after the one before it, and the areas
    // after a split area move on by its extra parts.
    unsigned laterBy = 0;
    for (const AreaPlan& area : plan) {
        ShowArea(area);
        unsigned count = static_cast<unsigned>(area.Parts.size());
        for (unsigned i = 0; i < count; ++i) {
            bool utf8 = AnyUtf8(area.Parts[i], options);
            WriteMessageHeader(area.Position, MessagePart{i + 1, count, laterBy + i, utf8}, options);
            WritePacketText(Heading(AreaTable[area.Position - 1], utf8));
            for (std::size_t k : area.Parts[i]) WritePacketText(EntryText(k, utf8));
            WriteMessageTrailer(utf8);
            NoteMessage(AreaTable[area.Position - 1], MessageTarget, area.Parts[i]);
        }
        laterBy += count - 1;
    }
}

}  // namespace poster
