#include "poster/tickets.h"

#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/number_text.h"
#include "platform/standard_output.h"
#include "poster/config.h"

#include <string>

namespace poster {

using platform::UpCaseStr;

std::array<Text<255>, MaxAreas> AreaTable;
std::uint16_t AreaCount = 0;
std::array<FileEntry, MaxFiles> FileTable;
std::uint16_t FileCount = 0;
bool ReadByKeyword = true;
bool WaitForReceivedFile = false;
std::vector<TicketRecord> TicketsRead;

namespace {

// The byte-order mark that some editors and processors put before a
// UTF-8 ticket's first line.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

void SkipTicket(std::string_view ticketName, std::string_view reason) {
    std::string line = "Ticket ";
    line += ticketName;
    line += " skipped: ";
    line += reason;
    platform::WriteOutputLine(line);
}

void Remember(std::string_view ticketName, TicketFate fate, std::string receivedName = {},
              std::uint16_t areaIndex = 0) {
    TicketsRead.push_back({std::string(ticketName), std::move(receivedName), areaIndex, fate});
}

// The position of the area in AreaTable, 0 when it is not there yet. Tags
// are compared whole.
std::uint16_t AreaPositionOf(const Text<255>& area) {
    for (std::uint16_t i = 0; i < AreaCount; ++i)
        if (AreaTable[i] == area) return static_cast<std::uint16_t>(i + 1);
    return 0;
}

// The received file beside the ticket, as the search found it.
struct ReceivedFile {
    bool found = false;
    std::string name;  // its entry in the ticket directory
    Text<255> sizeText = "Unknown";
    bool byLongName = false;  // found by Lfile or Fullname, not by File
    Text<255> foundAs;        // the ticket's name that found it
};

// Looks the received file up. A name that could reach beyond the ticket
// directory is not looked up.
ReceivedFile FindReceivedFile(const Text<255>& fileName) {
    ReceivedFile received;
    if (!platform::IsPlainFileName(fileName)) return received;
    platform::DirectorySearch search;
    platform::SearchRec found;
    if (search.FindFirst(PosterSettings.TicDir.str() + fileName.str(), 0, found) != platform::DosOk) return received;
    received.found = true;
    received.foundAs = fileName;
    received.name = found.name;
    received.sizeText = std::to_string(found.size);
    return received;
}

// The received file by the ticket's file name, else by its long names;
// re-dated when that is asked for.
ReceivedFile LookUpReceivedFile(const Ticket_t& ticket) {
    ReceivedFile received = FindReceivedFile(ticket.FileName);
    for (std::size_t i = 0; !received.found && i < ticket.LongNames.size(); ++i) {
        received = FindReceivedFile(ticket.LongNames[i]);
        received.byLongName = received.found;
    }
    if (!received.found || !PosterSettings.ResetDate) return received;
    std::string path = PosterSettings.TicDir.str() + received.name;
    if (!platform::SetFileDateTime(path, platform::PackDosDate(platform::GetDate()),
                                   platform::PackDosTime(platform::GetTime()), "ReadTicket"))
        platform::WriteOutputLine(received.foundAs.str() + " is a link: its date is left as it is");
    return received;
}

void DropByteOrderMark(std::string& line) {
    if (line.starts_with(Utf8ByteOrderMark)) line.erase(0, Utf8ByteOrderMark.size());
}

// Lines 1, 2, 4 and 5 by their position, line 3 read past; each value is
// what follows the first blank.
void ReadTicketByPosition(platform::TextReader& file, Ticket_t& ticket, std::string_view ticketName) {
    std::string lines[5];
    for (std::string& line : lines) file.ReadLine(line);
    DropByteOrderMark(lines[0]);
    if (!(UpCaseStr(Text<255>(SplitKeywordLine(lines[0]).Keyword)) == std::string_view("AREA")))
        platform::WriteOutputLine("Hint: " + std::string(ticketName) +
                                  " does not begin with an Area line; read by the position of its lines it is "
                                  "announced wrongly (leave out --positional to read it by its keywords)");
    ticket.Area = AfterKeyword(lines[0]);
    ticket.Origin = AfterKeyword(lines[1]);
    ticket.FileName = AfterKeyword(lines[3]);
    ticket.Description = AfterKeyword(lines[4]);
}

// Every line by its keyword, in any order and letter case; the first line
// of a keyword counts, but every LDesc line is kept (up to the most that
// are kept, the screen naming the ticket whose further lines are left
// out). The file name comes from File, else Lfile, else Fullname; the
// others are the long names that find the received file when it does not.
// False when there is no Area line.
bool ReadTicketByKeyword(platform::TextReader& file, Ticket_t& ticket, std::string_view ticketName) {
    bool area = false, origin = false, desc = false;
    Text<255> fileLine, lfileLine, fullnameLine;
    bool haveFile = false, haveLfile = false, haveFullname = false;
    bool firstLine = true, tooLong = false;
    while (!file.Eof()) {
        std::string line;
        file.ReadLine(line);
        if (firstLine) DropByteOrderMark(line);
        firstLine = false;
        KeywordLine split = SplitKeywordLine(line);
        Text<255> keyword = UpCaseStr(Text<255>(split.Keyword));
        Text<255> value = split.Value;
        auto first = [&](const char* name, bool& seen, Text<255>& into) {
            if (seen || !(keyword == std::string_view(name))) return false;
            into = value;
            seen = true;
            return true;
        };
        if (first("AREA", area, ticket.Area) || first("ORIGIN", origin, ticket.Origin) ||
            first("DESC", desc, ticket.Description) || first("FILE", haveFile, fileLine) ||
            first("LFILE", haveLfile, lfileLine) || first("FULLNAME", haveFullname, fullnameLine))
            continue;
        // A bare LDesc is no line of the description.
        if (!(keyword == std::string_view("LDESC")) || value.empty()) continue;
        if (ticket.LongDescription.size() < MaxLongDescriptionLines) {
            ticket.LongDescription.push_back(value);
        } else if (!tooLong) {
            platform::WriteOutputLine("Ticket " + std::string(ticketName) + ": its LDesc lines after the " +
                                      std::to_string(MaxLongDescriptionLines) + "th are left out");
            tooLong = true;
        }
    }
    std::vector<Text<255>> names;
    if (haveFile) names.push_back(fileLine);
    if (haveLfile) names.push_back(lfileLine);
    if (haveFullname) names.push_back(fullnameLine);
    if (!names.empty()) {
        ticket.FileName = names.front();
        ticket.LongNames.assign(names.begin() + 1, names.end());
    }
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
// capitals. False when there is nothing to file: the ticket is gone, may
// not be read, is empty or has no area (each named on the screen).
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
    if (error == platform::AccessDenied) {
        // Another user's ticket, say of a group member: the others still
        // get announced, and it stays for a run that may read it.
        SkipTicket(ticketName, "this user may not read it (DOS error 5)");
        Remember(ticketName, TicketFate::Unreadable);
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
        ReadTicketByPosition(file, ticket, ticketName);
    } else if (!ReadTicketByKeyword(file, ticket, ticketName)) {
        SkipTicket(ticketName, "it has no Area line");
        Remember(ticketName, TicketFate::Unusable);
        return false;
    }
    ticket.Area = UpCaseStr(ticket.Area);
    return true;
}

// Adds the ticket to the tables: its area (when new) and its file entry.
void FileTicket(std::string_view ticketName, const Ticket_t& ticket, std::uint16_t position,
                const std::string& receivedName) {
    if (position == 0) {
        AreaTable[AreaCount++] = ticket.Area;
        position = AreaCount;
    }
    FileEntry& entry = FileTable[FileCount++];
    entry.AreaIndex = position;
    entry.Origin = ticket.Origin;
    entry.FileName = ticket.FileName;
    entry.SizeText = ticket.SizeText;
    entry.Description = ticket.Description;
    entry.LongDescription = ticket.LongDescription;
    Remember(ticketName, TicketFate::Filed, receivedName, position);
}

}  // namespace

void ReadTicket(std::string_view ticketName) {
    std::string reading = "Reading ";
    reading += ticketName;
    reading += " from disk";
    platform::WriteOutputLine(reading);

    Ticket_t ticket;
    if (!ReadTicketFields(ticketName, ticket)) return;
    std::uint16_t position = AreaPositionOf(ticket.Area);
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
    ReceivedFile received = LookUpReceivedFile(ticket);
    if (WaitForReceivedFile && !received.found) {
        platform::WriteOutputLine("Ticket " + std::string(ticketName) + " waits: its file " + ticket.FileName.str() +
                            " is not there yet");
        Remember(ticketName, TicketFate::Waiting);
        return;
    }
    ticket.SizeText = received.sizeText;
    // A file found by its long name is announced as it stands on the disk.
    if (received.byLongName) ticket.FileName = received.name;
    FileTicket(ticketName, ticket, position, received.name);
}

}  // namespace poster
