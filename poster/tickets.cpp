#include "poster/tickets.h"

#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/number_text.h"
#include "platform/standard_output.h"
#include "poster/config.h"

#include <string>

namespace poster {

using platform::UpCaseStr;

std::array<Text<12>, MaxAreas> AreaTable;
std::uint16_t AreaCount = 0;
std::array<FileEntry, MaxFiles> FileTable;
std::uint16_t FileCount = 0;

namespace {

void SkipTicket(std::string_view ticketName, std::string_view reason) {
    std::string line = "Ticket ";
    line += ticketName;
    line += " skipped: ";
    line += reason;
    platform::WriteLine(line);
}

// The position of the area in AreaTable, 0 when it is not there yet. Tags
// are compared by their first 12 characters, as they are stored, so the
// tickets of a long tag share one area.
std::uint16_t AreaPositionOf(const Text<12>& area) {
    for (std::uint16_t i = 0; i < AreaCount; ++i)
        if (AreaTable[i] == area) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

// The size of the received file, "Unknown" when it is not there. A name
// that could reach beyond the ticket directory is not looked up.
Text<255> LookUpReceivedFile(const Text<255>& fileName) {
    Text<255> sizeText = "Unknown";
    if (!platform::IsPlainFileName(fileName)) return sizeText;
    std::string path = PosterSettings.TicDir.str() + fileName.str();
    platform::DirectorySearch search;
    platform::SearchRec found;
    if (search.FindFirst(path, 0, found) != platform::DosOk) return sizeText;
    sizeText = std::to_string(found.size);
    if (PosterSettings.ResetDate &&
        !platform::SetFileDateTime(path, platform::PackDosDate(platform::GetDate()),
                                   platform::PackDosTime(platform::GetTime()), "ReadTicket"))
        platform::WriteLine(fileName.str() + " is a link: its date is left as it is");
    return sizeText;
}

}  // namespace

Text<255> AfterKeyword(std::string_view text) {
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return Text<255>(text);
    return Text<255>(text.substr(blank + 1));
}

void ReadTicket(std::string_view ticketName) {
    std::string reading = "Reading ";
    reading += ticketName;
    reading += " from disk";
    platform::WriteLine(reading);

    // The ticket is the very entry the search found: its name is never read
    // as a DOS path, whatever "\" or ":" it holds.
    platform::TextReader file;
    int error = file.OpenEntry(PosterSettings.TicDir.str(), ticketName);
    if (error == platform::FileNotFound) {
        // Taken away (or replaced by something that is no file) since the
        // search.
        SkipTicket(ticketName, "it is no longer there as a file");
        return;
    }
    if (error != platform::DosOk)
        platform::ThrowDosError(error, "ReadTicket", PosterSettings.TicDir.str() + std::string(ticketName));

    // An empty ticket carries nothing to announce.
    if (file.Eof()) {
        file.Close();
        SkipTicket(ticketName, "it is empty");
        return;
    }
    Ticket_t ticket;
    Text<255> unused;
    file.ReadLine(ticket.Area);
    file.ReadLine(ticket.Origin);
    file.ReadLine(unused);
    file.ReadLine(ticket.FileName);
    file.ReadLine(ticket.Description);
    file.Close();
    ticket.Area = UpCaseStr(AfterKeyword(ticket.Area));
    ticket.Origin = AfterKeyword(ticket.Origin);
    ticket.FileName = AfterKeyword(ticket.FileName);
    ticket.Description = AfterKeyword(ticket.Description);

    Text<12> area = ticket.Area;
    std::uint16_t position = AreaPositionOf(area);
    if (FileCount == MaxFiles) {
        SkipTicket(ticketName, "the table of " + std::to_string(MaxFiles) + " files is full");
        return;
    }
    if (position == 0 && AreaCount == MaxAreas) {
        SkipTicket(ticketName, "the table of " + std::to_string(MaxAreas) + " areas is full");
        return;
    }

    ticket.SizeText = LookUpReceivedFile(ticket.FileName);

    if (position == 0) {
        AreaTable[AreaCount++] = area;
        position = AreaCount;
    }
    FileEntry& entry = FileTable[FileCount++];
    entry.AreaIndex = position;
    entry.Origin = ticket.Origin;
    entry.FileName = ticket.FileName;
    entry.SizeText = ticket.SizeText;
    entry.Description = ticket.Description;
}

}  // namespace poster
