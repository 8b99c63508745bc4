#include "poster/tickets.h"

#include "platform/dos/directory_search.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/dos/text_files.h"
#include "platform/program/standard_output.h"
#include "platform/text/text.h"
#include "poster/config.h"
#include "poster/diz.h"
#include "poster/done_moves.h"
#include "poster/links.h"
#include "poster/log.h"
#include "poster/ticket_lines.h"

#include <array>
#include <ctime>
#include <string>

namespace poster {

using platform::UpCaseStr;

std::array<Text<255>, MaxAreas> AreaTable;
std::uint16_t AreaCount = 0;
std::array<FileEntry, MaxFiles> FileTable;
std::uint16_t FileCount = 0;
std::vector<TicketRecord> TicketsRead;

namespace {

platform::HeldDirectory HeldTickets;

}  // namespace

void HoldTicketDirectory() { static_cast<void>(HeldTickets.Open(PosterSettings.TicDir.str())); }

void ReleaseTicketDirectory() { HeldTickets.Close(); }

const platform::HeldDirectory& TicketDirectory() {
    if (!HeldTickets.IsOpen() || !HeldTickets.IsFor(PosterSettings.TicDir.view())) HoldTicketDirectory();
    return HeldTickets;
}

int SearchTicketDirectory(platform::DirectorySearch& search, std::string_view pattern, platform::SearchRec& rec) {
    std::string_view directory, rest;
    platform::SplitDosName(PosterSettings.TicDir.view(), directory, rest);
    // Without its closing separator the name's last part is the first
    // letters of every name looked for, in the directory above.
    if (!rest.empty()) return search.FindFirst(PosterSettings.TicDir.str() + std::string(pattern), 0, rec);
    return search.FindFirst(TicketDirectory(), pattern, 0, rec);
}

namespace {

void SkipTicket(std::string_view ticketName, std::string_view reason) {
    std::string line = "Ticket ";
    line += ticketName;
    line += " skipped: ";
    line += reason;
    ShowAndLog(LogWarningMark, line);
}

// ticketId is who the ticket read was; unknown, the entry at its name now.
void Remember(std::string_view ticketName, platform::EntryIdentity ticketId, TicketFate fate,
              std::string receivedName = {}, std::uint16_t areaIndex = 0, platform::EntryIdentity receivedId = {}) {
    if (!ticketId.known) ticketId = platform::IdentifyEntry(TicketDirectory(), ticketName);
    TicketsRead.push_back({std::string(ticketName), std::move(receivedName), areaIndex, fate, ticketId, receivedId});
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
    std::uint64_t size = 0;
    platform::EntryIdentity identity;
    Text<255> dateText;       // its date as found, YYYY-MM-DD
    bool byLongName = false;  // found by Lfile or Fullname, not by File
    Text<255> foundAs;        // the ticket's name that found it
};

// The local date of an entry's modification, before any re-dating.
Text<255> DateOf(const platform::EntryIdentity& identity) {
    if (!identity.detailed) return {};
    std::time_t seconds = static_cast<std::time_t>(identity.modifiedSeconds);
    std::tm* local = std::localtime(&seconds);
    if (local == nullptr) return {};
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", local);
    return Text<255>(std::string_view(text));
}

// Looks the received file up. A name that could reach beyond the ticket
// directory is not looked up.
ReceivedFile FindReceivedFile(const Text<255>& fileName) {
    ReceivedFile received;
    if (!platform::IsPlainFileName(fileName)) return received;
    platform::DirectorySearch search;
    platform::SearchRec found;
    if (SearchTicketDirectory(search, fileName.view(), found) != platform::DosOk) return received;
    // Nothing is learnt through a link that someone else planted.
    if (found.link && !platform::IsTrustedEntry(TicketDirectory(), found.name)) return received;
    received.found = true;
    received.identity = search.FoundIdentity();
    received.foundAs = fileName;
    received.name = found.name;
    received.size = found.size;
    received.sizeText = std::to_string(found.size);
    received.dateText = DateOf(received.identity);
    return received;
}

// The received file by the ticket's file name, else by its long names.
ReceivedFile FindTicketsFile(const TicketFields& ticket) {
    ReceivedFile received = FindReceivedFile(ticket.FileName);
    for (std::size_t i = 0; !received.found && i < ticket.LongNames.size(); ++i) {
        received = FindReceivedFile(ticket.LongNames[i]);
        received.byLongName = received.found;
    }
    return received;
}

// The received file, re-dated when that is asked for (never by a dry run),
// in the directory the run reads and only when it is still the entry
// found. The ticket stays the one read: when the file re-dated is the
// ticket itself, its new time is taken.
ReceivedFile LookUpReceivedFile(const TicketFields& ticket, platform::EntryIdentity& ticketId,
                                const PosterOptions& options) {
    ReceivedFile received = FindTicketsFile(ticket);
    if (received.found && PosterSettings.ResetDate && !options.DryRun) {
        bool link = false, changed = false;
        platform::EntryIdentity after;
        if (int error = platform::SetEntryDateTime(TicketDirectory(), received.name, received.identity,
                                                   platform::PackDosDate(platform::GetDate()),
                                                   platform::PackDosTime(platform::GetTime()), link, changed, after);
            error != platform::DosOk)
            platform::ThrowDosError(error, "ReadTicket", PosterSettings.TicDir.str() + received.name);
        if (link) ShowAndLog(LogWarningMark, received.foundAs.str() + " is a link: its date is left as it is");
        received.identity = after;
        if (ticketId.known && after.device == ticketId.device && after.inode == ticketId.inode) ticketId = after;
    }
    return received;
}

// What a ticket says of its file, by keyword whatever the reading of its
// other lines: Size in bytes, Crc as the CRC-32 in hexadecimal.
struct TicketChecks {
    bool hasSize = false, hasCrc = false;
    bool sizeReadable = true, crcReadable = true;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

TicketChecks ReadSizeAndCrc(std::string_view ticketName) {
    TicketChecks checks;
    platform::TextReader file;
    file.SetRoutine("ReadTicket");
    if (file.OpenEntry(TicketDirectory(), ticketName) != platform::DosOk) return checks;
    while (!file.Eof()) {
        std::string line;
        file.ReadLine(line);
        KeywordLine split = SplitKeywordLine(line);
        std::string_view value = split.Value;
        if (!checks.hasSize && KeywordEquals(split.Keyword, "SIZE")) {
            checks.hasSize = true;
            checks.sizeReadable =
                !value.empty() && value.size() <= 19 && value.find_first_not_of("0123456789") == std::string_view::npos;
            if (checks.sizeReadable) checks.size = std::stoull(std::string(value));
        } else if (!checks.hasCrc && KeywordEquals(split.Keyword, "CRC")) {
            checks.hasCrc = true;
            checks.crcReadable = !value.empty() && value.size() <= 8 &&
                                 value.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
            if (checks.crcReadable)
                checks.crc = static_cast<std::uint32_t>(std::stoul(std::string(value), nullptr, 16));
        }
    }
    return checks;
}

// The CRC-32 of FTS tickets (the one of zip and Ethernet) of the received
// file the lookup found; DOS error 0, or the error of a file that cannot be
// read. changed when the entry is no longer that file.
int Crc32Of(const ReceivedFile& received, std::uint32_t& crc, bool& changed) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = 0xFFFFFFFFu;
    int error = platform::ReadFoundFile(TicketDirectory(), received.name, received.identity, changed,
                                        [&](const unsigned char* block, std::size_t got) {
                                            for (std::size_t i = 0; i < got; ++i)
                                                crc = table[(crc ^ block[i]) & 0xFF] ^ (crc >> 8);
                                        });
    crc ^= 0xFFFFFFFFu;
    return error;
}

std::string Hex8(std::uint32_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 15];
    return text;
}

// Why a received file that was found may not leave with its ticket yet (or
// ever): mail or mailer state, a file still arriving, one that is not the
// file the ticket describes. Empty when it may.
std::string WhyTheFileWaits(std::string_view ticketName, const ReceivedFile& received) {
    if (const char* kind = MailEntryKind(received.name))
        return std::string("is ") + kind + ", never taken as a received file";
    if (platform::IsOwnFile(received.identity)) return "is a file this program reads, never taken as a received file";
    TicketChecks checks = ReadSizeAndCrc(ticketName);
    if (checks.hasSize && !checks.sizeReadable) return "cannot be checked: the ticket's Size is no number";
    if (checks.hasSize && checks.size != received.size)
        return "has " + std::to_string(received.size) + " bytes, the ticket says " + std::to_string(checks.size) +
               " (it may still be arriving)";
    if (checks.hasCrc && !checks.crcReadable) return "cannot be checked: the ticket's Crc is no hexadecimal number";
    if (checks.hasCrc) {
        std::uint32_t crc = 0;
        bool changed = false;
        if (int error = Crc32Of(received, crc, changed); error != platform::DosOk)
            return "cannot be read for its CRC-32 (DOS error " + std::to_string(error) + ")";
        if (changed) return "cannot be read for its CRC-32: it is no longer the file found";
        if (crc != checks.crc)
            return "has the CRC-32 " + Hex8(crc) + ", the ticket says " + Hex8(checks.crc) +
                   " (it may still be arriving)";
    }
    return {};
}

// A broken ticket's file goes with it into the bad directory only as
// --done would move it: there, no mail, matching the ticket's Size and Crc;
// otherwise the ticket goes alone and a file that is there stays.
ReceivedFile BrokenTicketsFile(std::string_view ticketName, const TicketFields& ticket) {
    ReceivedFile received = FindTicketsFile(ticket);
    if (!received.found) return {};
    std::string why = WhyTheFileWaits(ticketName, received);
    if (why.empty()) return received;
    ShowAndLog(LogWarningMark, "Ticket " + std::string(ticketName) + ": its file " + received.name + " " + why +
                                   "; it stays, and the ticket goes alone");
    return {};
}

// A ticket younger than a minute may be a copy still being written: when
// tickets are moved away, one that cannot be filed (empty, no area, no
// plain file name: cut off mid-line, say) waits for the next run instead of
// going into the bad directory as unusable. ticket: the fields read, whose
// file may go with it.
void SkipOrWait(std::string_view ticketName, const platform::EntryIdentity& id, std::string_view reason,
                const PosterOptions& options, const TicketFields* ticket = nullptr) {
    if (options.WaitForReceivedFile && TicketDirectoryNow != 0 && id.modifiedSeconds > TicketDirectoryNow - 60) {
        ShowAndLog(LogProgressMark, "Ticket " + std::string(ticketName) + " waits: " + std::string(reason) +
                                        ", and younger than a minute (it may still be being written)");
        Remember(ticketName, id, TicketFate::Waiting);
        return;
    }
    SkipTicket(ticketName, reason);
    ReceivedFile received;
    if (options.WaitForReceivedFile && ticket != nullptr) received = BrokenTicketsFile(ticketName, *ticket);
    Remember(ticketName, id, TicketFate::Unusable, received.name, 0, received.identity);
}

}  // namespace

namespace {

// Opens the ticket and reads its fields, keywords dropped and the area in
// capitals. False when there is nothing to file: the ticket is gone, may
// not be read, is empty or has no area (each named on the screen).
// ticketId is who the ticket read is.
bool ReadTicketFields(std::string_view ticketName, TicketFields& ticket, platform::EntryIdentity& ticketId,
                      const PosterOptions& options) {
    // The ticket is the very entry the search found: its name is never read
    // as a DOS path, whatever "\" or ":" it holds.
    platform::TextReader file;
    file.SetRoutine("ReadTicket");
    int error = file.OpenEntry(TicketDirectory(), ticketName);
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
        Remember(ticketName, {}, TicketFate::Unreadable);
        return false;
    }
    if (error != platform::DosOk)
        platform::ThrowDosError(error, "ReadTicket", PosterSettings.TicDir.str() + std::string(ticketName));
    ticketId = file.Identity();
    // An empty ticket carries nothing to announce.
    if (file.Eof()) {
        SkipOrWait(ticketName, ticketId, "it is empty", options);
        return false;
    }
    if (!options.ReadByKeyword) {
        ReadTicketByPosition(file, ticket, ticketName);
    } else if (!ReadTicketByKeyword(file, ticket, ticketName)) {
        SkipOrWait(ticketName, ticketId, "it has no Area line", options, &ticket);
        return false;
    } else if (ticket.Area.empty()) {
        // A bare Area line names no area: nothing to announce it under.
        SkipOrWait(ticketName, ticketId, "its Area line names no area", options);
        return false;
    }
    ticket.Area = UpCaseStr(ticket.Area);
    return true;
}

// Adds the ticket to the tables: its area (when new) and its file entry.
void FileTicket(std::string_view ticketName, const platform::EntryIdentity& ticketId, const TicketFields& ticket,
                std::uint16_t position, const ReceivedFile& received, const PosterOptions& options) {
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
    entry.ReceivedFrom = ticket.ReceivedFrom;
    entry.AreaDescription = ticket.AreaDescription;
    entry.Crc = ticket.Crc.view();
    entry.DateText = received.dateText.view();
    Remember(ticketName, ticketId, TicketFate::Filed, received.name, position, received.identity);
    LogTicketRead(ticketName, entry, options);
}

// A ticket that is not from a link is not announced, and its file is
// never re-dated. For the moves into the bad directory its file goes with
// it only as an announced ticket's would: a mail entry stays and the
// ticket goes alone; a file that fails its Size or Crc, or is not there
// yet, waits with it.
void RefuseTicket(std::string_view ticketName, const platform::EntryIdentity& ticketId, const TicketFields& ticket,
                  std::string_view reason, const PosterOptions& options) {
    ShowAndLog(LogWarningMark, "Ticket " + std::string(ticketName) + " refused, not announced: " + std::string(reason));
    ReceivedFile received = FindTicketsFile(ticket);
    // A file not there yet may still be arriving: the ticket waits for it,
    // as an accepted one does, rather than leave it behind for good. A
    // name that is no plain name goes alone, as an accepted ticket's does.
    if (options.WaitForReceivedFile && !received.found && platform::IsPlainFileName(ticket.FileName)) {
        ShowAndLog(LogProgressMark, "Ticket " + std::string(ticketName) + " waits: its file " + ticket.FileName.str() +
                                        " is not there yet");
        Remember(ticketName, ticketId, TicketFate::Waiting);
        return;
    }
    if (options.WaitForReceivedFile && received.found) {
        if (const char* kind = MailEntryKind(received.name)) {
            ShowAndLog(LogWarningMark, "Ticket " + std::string(ticketName) + ": its file " + received.name + " is " +
                                           kind + ", never taken as a received file; the ticket goes alone");
            received = {};
        } else if (std::string why = WhyTheFileWaits(ticketName, received); !why.empty()) {
            ShowAndLog(LogProgressMark,
                       "Ticket " + std::string(ticketName) + " waits: its file " + received.name + " " + why);
            Remember(ticketName, ticketId, TicketFate::Waiting);
            return;
        }
    }
    Remember(ticketName, ticketId, TicketFate::Refused, received.name, 0, received.identity);
}

}  // namespace

void ReadTicket(std::string_view ticketName, const PosterOptions& options) {
    std::string reading = "Reading ";
    reading += ticketName;
    reading += " from disk";
    platform::WriteOutputLine(reading);

    TicketFields ticket;
    platform::EntryIdentity ticketId;
    if (!ReadTicketFields(ticketName, ticket, ticketId, options)) return;
    if (std::string why; !options.LinksFileName.empty() && !IsFromKnownLink(ticketName, why))
        return RefuseTicket(ticketName, ticketId, ticket, why, options);
    std::uint16_t position = AreaPositionOf(ticket.Area);
    if (FileCount == MaxFiles) {
        SkipTicket(ticketName, "the table of " + std::to_string(MaxFiles) + " files is full");
        Remember(ticketName, ticketId, TicketFate::NotFitted);
        return;
    }
    if (position == 0 && AreaCount == MaxAreas) {
        SkipTicket(ticketName, "the table of " + std::to_string(MaxAreas) + " areas is full");
        Remember(ticketName, ticketId, TicketFate::NotFitted);
        return;
    }
    if (options.WaitForReceivedFile && !platform::IsPlainFileName(ticket.FileName)) {
        SkipOrWait(ticketName, ticketId, "its file name is no plain name", options);
        return;
    }
    ReceivedFile received = LookUpReceivedFile(ticket, ticketId, options);
    if (options.WaitForReceivedFile && !received.found) {
        ShowAndLog(LogProgressMark, "Ticket " + std::string(ticketName) + " waits: its file " + ticket.FileName.str() +
                                        " is not there yet");
        Remember(ticketName, ticketId, TicketFate::Waiting);
        return;
    }
    if (options.WaitForReceivedFile) {
        if (std::string why = WhyTheFileWaits(ticketName, received); !why.empty()) {
            ShowAndLog(LogProgressMark,
                       "Ticket " + std::string(ticketName) + " waits: its file " + received.name + " " + why);
            Remember(ticketName, ticketId, TicketFate::Waiting);
            return;
        }
    }
    if (options.DescriptionFromDiz && received.found)
        DescribeFromArchive(ticketName, ticket, received.name, received.identity);
    ticket.SizeText = received.sizeText;
    // A file found by its long name is announced as it stands on the disk.
    if (received.byLongName) ticket.FileName = received.name;
    FileTicket(ticketName, ticketId, ticket, position, received, options);
}

}  // namespace poster
