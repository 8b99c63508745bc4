#include "poster/announcements.h"

#include "platform/standard_output.h"
#include "poster/config.h"
#include "poster/packet.h"
#include "poster/tickets.h"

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

void WriteMessageTrailer() {
    const PosterSettings_t& s = PosterSettings;
    if (!s.Comment1.empty()) {
        WritePacketText(s.Comment1);
        WritePacketText(LineEnd);
    }
    if (!s.Comment2.empty()) {
        WritePacketText(s.Comment2);
        WritePacketText(LineEnd);
        WritePacketText(LineEnd);
    }
    WritePacketText("--- Quillox V1.3");
    WritePacketText(LineEnd);
    WritePacketText(" * Origin: " + s.OriginLine.str() + " (" + s.OriginAddress.str() + ")");
    WritePacketText(LineEnd);
    WriteNul();
}

void WriteAnnouncements() {
    platform::WriteLine("Creating Message Packet");
    WritePacketHeader();
    for (std::uint16_t p = 1; p <= AreaCount; ++p) {
        const Text<12>& n = AreaTable[p - 1];
        if (IsExcluded(n)) continue;
        WriteMessageHeader(p);
        platform::WriteLine();
        platform::WriteLine("File info");
        platform::WriteLine("Received in area " + n.str());
        WritePacketText(LineEnd);
        WritePacketText("The Following File(s) have been received in area " + n.str());
        WritePacketText(LineEnd);
        WritePacketText(LineEnd);
        bool wroteFile = false;
        for (std::size_t k = 0; k < FileCount; ++k) {
            if (FileTable[k].AreaIndex != p) continue;
            std::string fileLine = FileLine(k);
            platform::WriteLine();
            platform::WriteLine(WithoutLineEnds(fileLine));
            WritePacketText(fileLine);
            std::string descriptionLine = DescriptionLine(k);
            WritePacketText(descriptionLine);
            platform::WriteLine(WithoutLineEnds(descriptionLine));
            platform::WriteLine();
            platform::WriteLine();
            wroteFile = true;
        }
        if (wroteFile) WriteMessageTrailer();
    }
}

}  // namespace poster
