#include "poster/announcements.h"

#include "platform/standard_output.h"
#include "poster/announce_rules.h"
#include "poster/config.h"
#include "poster/control_lines.h"
#include "poster/log.h"
#include "poster/packet.h"
#include "poster/tickets.h"

#include <vector>

namespace poster {

namespace {

constexpr std::string_view LineEnd = "\r\n";

std::string_view WithoutLineEnds(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

}  // namespace

// Both lines are built without the 255-character limit, so a long
// description keeps its line ends.
std::string FileLine(std::size_t fileIndex) {
    const FileEntry& entry = FileTable[fileIndex];
    std::string line = "Filename    :  " + entry.FileName.str() + "  ";
    if (!(entry.SizeText == std::string_view("Unknown"))) line += "(" + entry.SizeText.str() + " Bytes)";
    if (line.size() < 45) line.append(45 - line.size(), ' ');
    line += "Origin : " + entry.Origin.str();
    line += LineEnd;
    return line;
}

std::string DescriptionLine(std::size_t fileIndex) {
    std::string line = "Description :  " + FileTable[fileIndex].Description.str();
    line += LineEnd;
    line += LineEnd;
    return line;
}

std::size_t SplitBytes = 0;

namespace {

std::string MessageTrailer() {
    const PosterSettings_t& s = PosterSettings;
    std::string trailer;
    if (!s.Comment1.empty()) trailer += s.Comment1.str() + std::string(LineEnd);
    if (!s.Comment2.empty()) trailer += s.Comment2.str() + std::string(LineEnd) + std::string(LineEnd);
    trailer += "--- Quillox V1.3";
    trailer += LineEnd;
    trailer += " * Origin: " + s.OriginLine.str() + " (" + s.OriginAddress.str() + ")";
    trailer += LineEnd;
    return trailer;
}

std::string Heading(const Text<12>& area) {
    return std::string(LineEnd) + "The Following File(s) have been received in area " + area.str() +
           std::string(LineEnd) + std::string(LineEnd);
}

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
std::size_t MessageOverhead(const Text<12>& area) {
    std::size_t size = Heading(area).size() + MessageTrailer().size();
    // The control lines of a netmail hold INTL.
    MessageTarget = AnnounceTarget(area);
    if (!MessageIsNetmail()) size += 8 + MessageTarget.size();
    if (WriteControlLines) size += ControlLinesSize();
    return size;
}

// The files in parts whose text stays within SplitBytes, cut only between
// two files; a file too large for any part has a part of its own.
std::vector<std::vector<std::size_t>> SplitIntoParts(const std::vector<std::size_t>& files, std::size_t overhead) {
    std::vector<std::vector<std::size_t>> parts(1);
    std::size_t size = overhead;
    for (std::size_t k : files) {
        std::size_t entry = FileLine(k).size() + DescriptionLine(k).size();
        if (SplitBytes != 0 && !parts.back().empty() && size + entry > SplitBytes) {
            parts.emplace_back();
            size = overhead;
        }
        parts.back().push_back(k);
        size += entry;
    }
    return parts;
}

std::vector<AreaPlan> PlanAnnouncements() {
    std::vector<AreaPlan> plan;
    for (std::uint16_t p = 1; p <= AreaCount; ++p) {
        const Text<12>& area = AreaTable[p - 1];
        if (IsExcluded(area)) continue;
        plan.push_back({p, SplitIntoParts(FilesOfArea(p), MessageOverhead(area))});
    }
    return plan;
}

// The screen shows each area once, with all its files.
void ShowArea(const AreaPlan& area) {
    platform::WriteOutputLine();
    platform::WriteOutputLine("File info");
    platform::WriteOutputLine("Received in area " + AreaTable[area.Position - 1].str());
    for (const std::vector<std::size_t>& part : area.Parts) {
        for (std::size_t k : part) {
            platform::WriteOutputLine();
            platform::WriteOutputLine(WithoutLineEnds(FileLine(k)));
            platform::WriteOutputLine(WithoutLineEnds(DescriptionLine(k)));
            platform::WriteOutputLine();
            platform::WriteOutputLine();
        }
    }
}

}  // namespace

void WriteMessageTrailer() {
    WritePacketText(MessageTrailer());
    WriteNul();
}

void WriteAnnouncements() {
    platform::WriteOutputLine("Creating Message Packet");
    std::vector<AreaPlan> plan = PlanAnnouncements();
    if (WriteControlLines) {
        std::size_t messages = 0;
        for (const AreaPlan& area : plan) messages += area.Parts.size();
        ReserveSerials(messages);
    }
    WritePacketHeader();
    PacketFile.SetRoutine("WriteAnnouncements");
    // Every part takes the minute after the one before it, and the areas
    // after a split area move on by its extra parts.
    unsigned laterBy = 0;
    for (const AreaPlan& area : plan) {
        ShowArea(area);
        unsigned count = static_cast<unsigned>(area.Parts.size());
        for (unsigned i = 0; i < count; ++i) {
            WriteMessageHeader(area.Position, MessagePart{i + 1, count, laterBy + i});
            WritePacketText(Heading(AreaTable[area.Position - 1]));
            for (std::size_t k : area.Parts[i]) {
                WritePacketText(FileLine(k));
                WritePacketText(DescriptionLine(k));
            }
            WriteMessageTrailer();
            NoteMessage(AreaTable[area.Position - 1], MessageTarget, area.Parts[i]);
        }
        laterBy += count - 1;
    }
}

}  // namespace poster
