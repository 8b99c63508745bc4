#include "poster/announcements.h"

#include "platform/program/standard_output.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/config.h"
#include "poster/control_lines.h"
#include "poster/log.h"
#include "poster/packet.h"
#include "poster/template.h"
#include "poster/template_messages.h"
#include "poster/tickets.h"

#include <algorithm>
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
// description keeps its line ends. A field is given by Field: the ticket's
// text as it came, or in the set of a message.
namespace {

struct AsItCame {
    std::string_view operator()(std::string_view text) const { return text; }
};

struct InMessageSet {
    bool cameInUtf8;
    const MessageCharset& charset;
    std::string operator()(std::string_view text) const { return TicketTextIn(text, cameInUtf8, charset); }
};

// The file line, appended to a text (so that an entry is built in one
// string). Its columns count bytes: characters in a set of one byte each.
template <typename Field>
void AppendFileLine(std::string& line, std::size_t fileIndex, const Field& field) {
    const FileEntry& entry = FileTable[fileIndex];
    std::size_t start = line.size();
    line += "Filename    :  ";
    line += field(entry.FileName.view());
    line += "  ";
    bool sized = !(entry.SizeText == std::string_view("Unknown"));
    if (sized) {
        line += "(";
        line += field(entry.SizeText.view());
        line += " Bytes)";
    }
    // A long name or size pushes the origin on: two blanks after the size.
    if (line.size() - start < OriginColumn) {
        line.append(OriginColumn - (line.size() - start), ' ');
    } else if (sized) {
        line += "  ";
    }
    line += "Origin : ";
    line += field(entry.Origin.view());
    line += LineEnd;
}

// The description lines, appended to a text.
template <typename Field>
void AppendDescriptionLine(std::string& line, std::size_t fileIndex, const Field& field) {
    const FileEntry& entry = FileTable[fileIndex];
    line += "Description :  ";
    bool first = true;
    auto add = [&](std::string_view text) {
        // An empty line (a description file's) carries no blanks.
        if (!first && !text.empty()) line += DescriptionIndent;
        first = false;
        line += field(text);
        line += LineEnd;
    };
    if (!entry.Description.empty()) add(entry.Description.view());
    for (const Text<255>& more : entry.LongDescription) add(more.view());
    if (first) line += LineEnd;
    line += LineEnd;
}

// Both lines of a file in one string.
template <typename Field>
std::string EntryLines(std::size_t fileIndex, const Field& field) {
    std::string text;
    text.reserve(256);
    AppendFileLine(text, fileIndex, field);
    AppendDescriptionLine(text, fileIndex, field);
    return text;
}

}  // namespace

std::string FileLine(std::size_t fileIndex) {
    std::string line;
    AppendFileLine(line, fileIndex, AsItCame{});
    return line;
}

// The description, then every long description line of the ticket under
// its text; with no description the first of those takes its place.
std::string DescriptionLine(std::size_t fileIndex) {
    std::string line;
    AppendDescriptionLine(line, fileIndex, AsItCame{});
    return line;
}

namespace {

const PosterSettingsRecord& Settings() { return PosterSettings; }

// A file's lines as they go into a message of that set. A set of one byte
// a character has them built of the texts in it, so that its columns count
// its characters; a message in UTF-8 has them built in the set the ticket
// came in and converted, so that code page 437 keeps its columns and UTF-8
// counts its bytes, as such messages always did.
std::string EntryText(std::size_t k, const MessageCharset& charset) {
    bool utf8 = EntryIsUtf8(k);
    CodePage came = utf8 ? CodePage::Utf8 : charset.Others;
    if (came == charset.Written) return EntryLines(k, AsItCame{});
    if (charset.Written == CodePage::Utf8) return TicketTextIn(EntryLines(k, AsItCame{}), utf8, charset);
    return EntryLines(k, InMessageSet{utf8, charset});
}

// A file's text in a message of these files: the template's, else the
// poster's own lines.
std::string MessageEntry(std::size_t k, const std::vector<std::size_t>& files, const MessageCharset& charset) {
    if (const MessageTemplate* shape = LoadedTemplate()) return TemplateFileText(*shape, k, files, charset);
    return EntryText(k, charset);
}

// A configured text in the message's set, at most room bytes: cut in the
// set the line is built in, as a file line is.
std::string ConfiguredCut(std::string_view text, std::size_t room, const MessageCharset& charset) {
    if (charset.Written != CodePage::Utf8) return ConfiguredTextIn(text, charset).substr(0, room);
    if (charset.Chosen && TextIsUtf8(text)) return std::string(CutUtf8(text, room));
    return ConfiguredTextIn(text.substr(0, room), charset);
}

// " * Origin: TEXT (ADDRESS)" within 79 characters: the text (the rule's,
// else line 8) is cut, the address never.
std::string OriginLine(const AnnounceRule& rule, const MessageCharset& charset) {
    const PosterSettingsRecord& s = Settings();
    bool blank = s.OriginAddress.view().find_first_not_of(" \t") == std::string_view::npos;
    std::string tail = " (" + (blank ? s.OriginAddress.str() : AddressText(s.Origin)) + ")";
    std::string head = " * Origin: ";
    std::size_t room = OriginLineLimit > head.size() + tail.size() ? OriginLineLimit - head.size() - tail.size() : 0;
    std::string_view text = rule.OriginLine.empty() ? s.OriginLine.view() : rule.OriginLine;
    return head + ConfiguredCut(text, room, charset) + ConfiguredTextIn(tail, charset);
}

std::string MessageTrailer(const AnnounceRule& rule, const MessageCharset& charset) {
    const PosterSettingsRecord& s = Settings();
    std::string trailer;
    if (!s.Comment1.empty()) trailer += ConfiguredTextIn(s.Comment1.view(), charset) + std::string(LineEnd);
    if (!s.Comment2.empty())
        trailer += ConfiguredTextIn(s.Comment2.view(), charset) + std::string(LineEnd) + std::string(LineEnd);
    trailer += "--- Quillox V1.3";
    trailer += LineEnd;
    trailer += OriginLine(rule, charset);
    trailer += LineEnd;
    return trailer;
}

// The area's name, a ticket's text of its own.
std::string AreaName(const Text<255>& area, const MessageCharset& charset) {
    return TicketTextIn(area.view(), TextIsUtf8(area.view()), charset);
}

// The poster's own heading of an area's files. The files of an area after
// the first in a message follow the empty line that ends the file before.
std::string Heading(const Text<255>& area, bool first, const MessageCharset& charset) {
    return std::string(first ? LineEnd : "") + "The Following File(s) have been received in area " +
           AreaName(area, charset) + std::string(LineEnd) + std::string(LineEnd);
}

// One message of the packet and its parts: an area, or every area of a
// rule that combines them.
struct MessagePlan {
    AnnounceRule Rule;
    std::vector<std::uint16_t> Positions;         // its areas, in the order they came
    std::vector<std::vector<std::size_t>> Parts;  // the files of each part, area by area
};

std::vector<std::size_t> FilesOfArea(std::uint16_t position) {
    std::vector<std::size_t> files;
    for (std::size_t k = 0; k < FileCount; ++k)
        if (FileTable[k].AreaIndex == position) files.push_back(k);
    return files;
}

std::vector<std::size_t> FilesOfAreas(const std::vector<std::uint16_t>& positions) {
    std::vector<std::size_t> files;
    for (std::uint16_t p : positions) {
        std::vector<std::size_t> more = FilesOfArea(p);
        files.insert(files.end(), more.begin(), more.end());
    }
    return files;
}

// The files of a message (area by area) in runs of one area each.
std::vector<std::vector<std::size_t>> AreaRuns(const std::vector<std::size_t>& files) {
    std::vector<std::vector<std::size_t>> runs;
    for (std::size_t k : files) {
        if (runs.empty() || FileTable[runs.back().front()].AreaIndex != FileTable[k].AreaIndex) runs.emplace_back();
        runs.back().push_back(k);
    }
    return runs;
}

// The heading of an area's files in a message: the template's [area]
// section, else the poster's own.
std::string AreaHeading(const std::vector<std::size_t>& areaFiles, bool first, const MessageCharset& charset) {
    std::uint16_t position = FileTable[areaFiles.front()].AreaIndex;
    if (const MessageTemplate* shape = LoadedTemplate()) return TemplateAreaText(*shape, position, areaFiles, charset);
    return Heading(AreaTable[position - 1], first, charset);
}

// A message's text up to its trailer: the template's head, each area's
// heading and files, the template's foot.
std::string MessageBody(const std::vector<std::size_t>& files, const MessageCharset& charset) {
    const MessageTemplate* shape = LoadedTemplate();
    std::uint16_t first = FileTable[files.front()].AreaIndex;
    std::string text;
    if (shape != nullptr) text += TemplateHead(*shape, first, files, charset);
    for (const std::vector<std::size_t>& run : AreaRuns(files)) {
        text += AreaHeading(run, run.front() == files.front(), charset);
        for (std::size_t k : run) text += MessageEntry(k, run, charset);
    }
    if (shape != nullptr) text += TemplateMessageEnd(*shape, first, files, charset);
    return text;
}

// The text of a message besides its areas' headings and files: the AREA
// line, the control lines, the template's head and foot, the trailer.
std::size_t MessageOverhead(const AnnounceRule& rule, const std::vector<std::size_t>& files,
                            const MessageCharset& charset, const PosterOptions& options) {
    std::size_t size = MessageTrailer(rule, charset).size();
    std::uint16_t first = FileTable[files.front()].AreaIndex;
    if (const MessageTemplate* shape = LoadedTemplate())
        size += TemplateHead(*shape, first, files, charset).size() +
                TemplateMessageEnd(*shape, first, files, charset).size();
    if (!IsNetmail(rule.Target)) size += AreaLine(ConfiguredTextIn(rule.Target, charset)).size();
    size += options.WriteControlLines ? ControlLinesSize(rule, charset.Written) : AddressingLines(rule, false).size();
    return size;
}

// The files in parts whose text stays within SplitBytes, cut only between
// two files; a file too large for any part has a part of its own. Every
// part has the heading of each area it holds files of. Sizes are those of
// the set a message of all the files is in (UTF-8 when one of them brought
// UTF-8), and of an area's values over all its files, so that a part keeps
// within the limit whichever set it is written in.
std::vector<std::vector<std::size_t>> SplitIntoParts(const MessagePlan& plan, const PosterOptions& options) {
    std::vector<std::size_t> files = FilesOfAreas(plan.Positions);
    if (options.SplitBytes == 0) return {files};
    MessageCharset charset = CharsetOfMessage(files, options);
    std::size_t overhead = MessageOverhead(plan.Rule, files, charset, options);
    std::vector<std::vector<std::size_t>> parts(1);
    std::size_t size = overhead;
    for (const std::vector<std::size_t>& run : AreaRuns(files)) {
        std::size_t heading = AreaHeading(run, true, charset).size();
        bool headed = false;  // the last part has this area's heading
        for (std::size_t k : run) {
            std::size_t entry = MessageEntry(k, run, charset).size();
            if (!parts.back().empty() && size + entry + (headed ? 0 : heading) > options.SplitBytes) {
                parts.emplace_back();
                size = overhead;
                headed = false;
            }
            if (!headed) size += heading;
            headed = true;
            parts.back().push_back(k);
            size += entry;
        }
    }
    return parts;
}

void LogNotAnnounced(std::uint16_t position, const std::string& why, const PosterOptions& options) {
    const Text<255>& area = AreaTable[position - 1];
    for (std::size_t k : FilesOfArea(position)) {
        bool utf8 = EntryIsUtf8(k);
        MessageCharset charset = CharsetOfMessage(utf8, options);
        Log(LogProgressMark,
            TicketTextIn(FileTable[k].FileName.str() + " in area " + area.str(), utf8, charset) +
                " is not announced: " + ConfiguredTextIn(why, charset),
            charset.Written);
    }
}

// The messages in the order of their first areas; a rule that combines
// its areas has them all in the message of its first.
std::vector<MessagePlan> PlanAnnouncements(const PosterOptions& options) {
    std::vector<MessagePlan> plan;
    for (std::uint16_t p = 1; p <= AreaCount; ++p) {
        const Text<255>& area = AreaTable[p - 1];
        if (std::string why = WhyExcluded(area); !why.empty()) {
            LogNotAnnounced(p, why, options);
            continue;
        }
        AnnounceRule rule = RuleOf(area);
        auto combined = std::find_if(plan.begin(), plan.end(), [&rule](const MessagePlan& message) {
            return rule.Combine && message.Rule.Line == rule.Line;
        });
        if (combined != plan.end()) combined->Positions.push_back(p);
        else plan.push_back({std::move(rule), {p}, {}});
    }
    for (MessagePlan& message : plan) message.Parts = SplitIntoParts(message, options);
    return plan;
}

// The screen shows each area once, with all its files, as the messages
// have them, in their sets: the area's name as a message of all its files
// has it.
void ShowAreas(const MessagePlan& message, const PosterOptions& options) {
    for (std::uint16_t position : message.Positions) {
        MessageCharset areaCharset = CharsetOfMessage(FilesOfArea(position), options);
        platform::WriteOutputLine();
        platform::WriteOutputLine("File info");
        platform::WriteOutputLine("Received in area " + AreaName(AreaTable[position - 1], areaCharset),
                                  areaCharset.Written);
        for (const std::vector<std::size_t>& part : message.Parts) {
            MessageCharset charset = CharsetOfMessage(part, options);
            for (std::size_t k : part) {
                if (FileTable[k].AreaIndex != position) continue;
                platform::WriteOutputLine();
                std::string text = EntryText(k, charset);
                for (std::string_view line : LinesOf(text)) platform::WriteOutputLine(line, charset.Written);
                platform::WriteOutputLine();
            }
        }
    }
}

}  // namespace

void WriteMessageTrailer(const MessageCharset& charset, const AnnounceRule& rule) {
    WritePacketText(MessageTrailer(rule, charset));
    WriteNul();
}

void WriteAnnouncements(const PosterOptions& options) {
    platform::WriteOutputLine("Creating Message Packet");
    std::vector<MessagePlan> plan = PlanAnnouncements(options);
    if (options.WriteControlLines) {
        std::size_t messages = 0;
        for (const MessagePlan& message : plan) messages += message.Parts.size();
        ReserveSerials(messages, options);
    }
    WritePacketHeader(options);
    PacketFile.SetRoutine("WriteAnnouncements");
    // Every part takes the minute after the one before it, and the
    // messages after a split one move on by its extra parts.
    unsigned laterBy = 0;
    for (const MessagePlan& message : plan) {
        ShowAreas(message, options);
        unsigned count = static_cast<unsigned>(message.Parts.size());
        for (unsigned i = 0; i < count; ++i) {
            const std::vector<std::size_t>& files = message.Parts[i];
            MessageCharset charset = CharsetOfMessage(files, options);
            WriteMessageHeader(message.Rule, message.Positions.front(), MessagePart{i + 1, count, laterBy + i, charset},
                               options);
            WritePacketText(MessageBody(files, charset));
            WriteMessageTrailer(charset, message.Rule);
            NoteMessage(message.Rule.Target, files, charset);
        }
        laterBy += count - 1;
    }
}

}  // namespace poster
