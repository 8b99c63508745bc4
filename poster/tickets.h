// Ticket intake: each ticket read, its received file looked up, and the
// ticket filed in the table of areas and the table of files.
#pragma once

#include "platform/dos/directory_search.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/text/text.h"
#include "poster/options.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

using platform::Text;

// Room for a node's busy day; a ticket beyond it is named on the screen and
// skipped, never dropped silently.
constexpr std::size_t MaxAreas = 250;
constexpr std::size_t MaxFiles = 1000;
// LDesc lines kept of one ticket: a description file has some ten lines;
// a ticket of a hundred thousand would only fill the memory.
constexpr std::size_t MaxLongDescriptionLines = 100;

struct TicketFields {
    Text<255> Area;
    Text<255> Origin;
    Text<255> FileName;
    Text<255> Description;
    Text<255> SizeText;
    Text<255> ReceivedFrom;     // From
    Text<255> AreaDescription;  // Areadesc
    Text<255> Crc;              // eight upper-case hexadecimal digits, or empty
    // By keyword: the long names that find the received file when FileName
    // does not (Lfile, Fullname), and every LDesc line.
    std::vector<Text<255>> LongNames;
    std::vector<Text<255>> LongDescription;
};

// Every value whole: a name of up to 255 characters, a size of any number
// of digits, the origin as the ticket gives it.
struct FileEntry {
    std::uint16_t AreaIndex = 0;  // AreaPosition of the entry's area
    Text<255> Origin;
    Text<255> FileName;
    Text<20> SizeText;
    Text<255> Description;
    std::vector<Text<255>> LongDescription;  // shown under the description
    // For templates: the ticket's From, Areadesc and Crc (8 upper-case
    // hexadecimal digits, else empty), the received file's date as found
    // (YYYY-MM-DD, else empty).
    Text<255> ReceivedFrom;
    Text<255> AreaDescription;
    Text<8> Crc;
    Text<10> DateText;
};

extern std::array<Text<255>, MaxAreas> AreaTable;
extern std::uint16_t AreaCount;
extern std::array<FileEntry, MaxFiles> FileTable;
extern std::uint16_t FileCount;

// What became of each ticket that the run read, for moving them away.
enum class TicketFate {
    Filed,       // in the tables, with the received file that was found
    Unusable,    // skipped for good: empty, no area, a file name no lookup takes
    Waiting,     // its received file is not there yet
    NotFitted,   // beyond the tables: for the next run
    Unreadable,  // this user may not read it: it stays where it is
    Refused,     // not from a known link with its password (--links)
};

struct TicketRecord {
    std::string TicketName;    // the entry of the ticket directory
    std::string ReceivedName;  // the entry of the received file, when found
    std::uint16_t AreaIndex = 0;
    TicketFate Fate = TicketFate::Unusable;
    // Which entries they were when read: only those very ones are moved.
    platform::EntryIdentity TicketId;
    platform::EntryIdentity ReceivedId;
};

extern std::vector<TicketRecord> TicketsRead;

// The ticket directory, resolved once and held open: each ticket and its
// received file are reached relative to it. HoldTicketDirectory opens it
// anew (a run's search starts so); TicketDirectory opens it when the one
// configured is another.
void HoldTicketDirectory();
const platform::HeldDirectory& TicketDirectory();
// Lets the ticket directory go (a poster that has run nothing holds none).
void ReleaseTicketDirectory();
// Searches the ticket directory for a name or a pattern (mask 0), as the
// DOS name TicDir + pattern means it.
[[nodiscard]] int SearchTicketDirectory(platform::DirectorySearch& search, std::string_view pattern,
                                        platform::SearchRec& rec);

// The options decide how the ticket is read, whether its received file is
// re-dated (never by a dry run), whether it must come from a link and
// whether it waits for its file.
void ReadTicket(std::string_view ticketName, const PosterOptions& options);

// A ticket line read by keyword: the keyword is the first word, ended by a
// blank or a tab; the value follows any run of blanks and tabs, without its
// trailing blanks. A keyword alone has an empty value.
struct KeywordLine {
    std::string_view Keyword;
    std::string_view Value;
};
KeywordLine SplitKeywordLine(std::string_view line);

// The text after the first blank; a text without a blank whole.
Text<255> AfterKeyword(std::string_view text);

}  // namespace poster
