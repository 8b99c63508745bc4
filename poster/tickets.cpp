#include "poster/tickets.h"

#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/number_text.h"
#include "platform/standard_output.h"
#include "poster/config.h"
#include "poster/dry_run.h"
#include "poster/links.h"
#include "poster/log.h"

#include <string>

namespace poster {

using platform::UpCaseStr;

std::array<Text<12>, MaxAreas> AreaTable;
std::uint16_t AreaCount = 0;
std::array<FileEntry, MaxFiles> FileTable;
std::uint16_t FileCount = 0;
bool ReadByKeyword = false;
bool WaitForReceivedFile = false;
std::vector<TicketRecord> TicketsRead;

namespace {

void SkipTicket(std::string_view ticketName, std::string_view reason) {
    std::string line = "Ticket ";
    line += ticketName;
    line += " skipped: ";
    line += reason;
    ShowAndLog(LogWarningMark, line);
}

void Remember(std::string_view ticketName, TicketFate fate, std::string receivedName = {},
              std::uint16_t areaIndex = 0) {
    TicketsRead.push_back({std::string(ticketName), std::move(receivedName), areaIndex, fate});
}

// The position of the area in AreaTable, 0 when it is not there yet. Tags
// are compared by their first 12 characters, as they are stored, so the
// tickets of a long tag share one area.
std::uint16_t AreaPositionOf(const Text<12>& area) {
    for (std::uint16_t i = 0; i < AreaCount; ++i)
        if (AreaTable[i] == area) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

// The received file beside the ticket, as the search found it.
struct ReceivedFile {
    bool found = false;
    std::string name;  // its entry in the ticket directory
    Text<255> sizeText = "Unknown";
};

// Looks the received file up, and re-dates it when that is asked for. A
// name that could reach beyond the ticket directory is not looked up.
ReceivedFile LookUpReceivedFile(const Text<255>& fileName) {
    ReceivedFile received;
    if (!platform::IsPlainFileName(fileName)) return received;
    std::string path = PosterSettings.TicDir.str() + fileName.str();
    platform::DirectorySearch search;
    platform::SearchRec found;
    if (search.FindFirst(path, 0, found) != platform::DosOk) return received;
    received.found = true;
    received.name = found.name;
    received.sizeText = std::to_string(found.size);
    if (PosterSettings.ResetDate && !DryRun &&
        !platform::SetFileDateTime(path, platform::PackDosDate(platform::GetDate()),
                                   platform::PackDosTime(platform::GetTime()), "ReadTicket"))
        ShowAndLog(LogWarningMark, fileName.str() + " is a link: its date is left as it is");
    return received;
}

// Lines 1, 2, 4 and 5 by their position, line 3 read past.
void ReadTicketByPosition(platform::TextReader& file, Ticket_t& ticket) {
    Text<255> unused;
    file.ReadLine(ticket.Area);
    file.ReadLine(ticket.Origin);
    file.ReadLine(unused);
    file.ReadLine(ticket.FileName);
    file.ReadLine(ticket.Description);
}

// The line's first word is the keyword, in any letter case.
bool KeywordIs(std::string_view line, std::string_view keyword) {
    Text<255> word = line.substr(0, line.find(' '));
    return UpCaseStr(word) == UpCaseStr(Text<255>(keyword));
}

// Every line by its keyword, in any order; the first line of a keyword
// counts. The file name comes from File, else Lfile, else Fullname; the
// description from Desc, else LDesc. False when there is no Area line.
bool ReadTicketByKeyword(platform::TextReader& file, Ticket_t& ticket) {
    bool area = false, origin = false, desc = false, ldesc = false;
    int fileRank = 0;  // 3 File, 2 Lfile, 1 Fullname: the best one seen
    Text<255> ldescLine;
    while (!file.Eof()) {
        Text<255> line;
        file.ReadLine(line);
        std::string_view text = line.view();
        if (!area && KeywordIs(text, "Area")) {
            ticket.Area = line;
            area = true;
        } else if (!origin && KeywordIs(text, "Origin")) {
            ticket.Origin = line;
            origin = true;
        } else if (!desc && KeywordIs(text, "Desc")) {
            ticket.Description = line;
            desc = true;
        } else if (!ldesc && KeywordIs(text, "LDesc")) {
            ldescLine = line;
            ldesc = true;
        } else {
            int rank = KeywordIs(text, "File") ? 3 : KeywordIs(text, "Lfile") ? 2 : KeywordIs(text, "Fullname") ? 1 : 0;
            if (rank > fileRank) {
                ticket.FileName = line;
                fileRank = rank;
            }
        }
    }
    if (!desc && ldesc) ticket.Description = ldescLine;
    return area;
}

}  // namespace

KeywordLine SplitKeywordLine(std::string_view line) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end])) ++end;
    KeywordLine split{line.substr(0, end), line.substr(end)};
    while (!split.Value.empty() && isBlank(split.Value.front())) split.Value.remove_prefix(1);
    while (!split.Value.empty() && isBlank(split.Value.back())) split.Value.remove_suffix(1);
    return split;
}

Text<255> AfterKeyword(std::string_view text) {
    std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return Text<255>(text);
    return Text<255>(text.substr(blank + 1));
}

namespace {

// Opens the ticket and reads its fields, keywords dropped and the area in
// capitals. False when there is nothing to file: the ticket is gone, empty
// or has no area (each named on the screen).
bool ReadTicketFields(std::string_view ticketName, Ticket_t& ticket) {
    // The ticket is the very entry the search found: its name is never read
    // as a DOS path, whatever "\" or ":" it holds.
    platform::TextReader file;
    file.SetRoutine("ReadTicket");
    int error = file.OpenEntry(PosterSettings.TicDir.str(), ticketName);
    if (error == platform::FileNotFound) {
        // Taken away (or replaced by something that is no file) since the
        // search.
        SkipTicket(ticketName, "it is no longer there as a file");
        return false;
    }
    if (error != platform::DosOk)
        platform::ThrowDosError(error, "ReadTicket", PosterSettings.TicDir.str() + std::string(ticketName));
    // An empty ticket carries nothing to announce.
    if (file.Eof()) {
        SkipTicket(ticketName, "it is empty");
        Remember(ticketName, TicketFate::Unusable);
        return false;
    }
    if (!ReadByKeyword) {
        ReadTicketByPosition(file, ticket);
    } else if (!ReadTicketByKeyword(file, ticket)) {
        SkipTicket(ticketName, "it has no Area line");
        Remember(ticketName, TicketFate::Unusable);
        return false;
    }
    ticket.Area = UpCaseStr(AfterKeyword(ticket.Area));
    ticket.Origin = AfterKeyword(ticket.Origin);
    ticket.FileName = AfterKeyword(ticket.FileName);
    ticket.Description = AfterKeyword(ticket.Description);
    return true;
}

// Adds the ticket to the tables: its area (when new) and its file entry.
void FileTicket(std::string_view ticketName, const Ticket_t& ticket, std::uint16_t position,
                const std::string& receivedName) {
    if (position == 0) {
        AreaTable[AreaCount++] = Text<12>(ticket.Area);
        position = AreaCount;
    }
    FileEntry& entry = FileTable[FileCount++];
    entry.AreaIndex = position;
    entry.Origin = ticket.Origin;
    entry.FileName = ticket.FileName;
    entry.SizeText = ticket.SizeText;
    entry.Description = ticket.Description;
    Remember(ticketName, TicketFate::Filed, receivedName, position);
    LogTicketRead(ticketName, entry);
}

}  // namespace

void ReadTicket(std::string_view ticketName) {
    std::string reading = "Reading ";
    reading += ticketName;
    reading += " from disk";
    platform::WriteOutputLine(reading);

    Ticket_t ticket;
    if (!ReadTicketFields(ticketName, ticket)) return;
    if (std::string why; !LinksFileName.empty() && !IsFromKnownLink(ticketName, why))
        return RefuseTicket(ticketName, ticket.FileName, why);
    std::uint16_t position = AreaPositionOf(Text<12>(ticket.Area));
    if (FileCount == MaxFiles) {
        SkipTicket(ticketName, "the table of " + std::to_string(MaxFiles) + " files is full");
        Remember(ticketName, TicketFate::NotFitted);
        return;
    }
    if (position == 0 && AreaCount == MaxAreas) {
        SkipTicket(ticketName, "the table of " + std::to_string(MaxAreas) + " areas is full");
        Remember(ticketName, TicketFate::NotFitted);
        return;
    }
    if (WaitForReceivedFile && !platform::IsPlainFileName(ticket.FileName)) {
        SkipTicket(ticketName, "its file name is no plain name");
        Remember(ticketName, TicketFate::Unusable);
        return;
    }
    ReceivedFile received = LookUpReceivedFile(ticket.FileName);
    if (WaitForReceivedFile && !received.found) {
        ShowAndLog(LogProgressMark, "Ticket " + std::string(ticketName) + " waits: its file " +
                                        ticket.FileName.str() + " is not there yet");
        Remember(ticketName, TicketFate::Waiting);
        return;
    }
    ticket.SizeText = received.sizeText;
    FileTicket(ticketName, ticket, position, received.name);
}

}  // namespace poster
