// The description that an archive carries of itself: its FILE_ID.DIZ (else
// its DESC.SDI), read through libarchive in memory, for a ticket that has
// no description of its own (--diz).
#pragma once

#include "platform/dos/entries.h"
#include "poster/tickets.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

// A description file holds a few lines of a few words; one larger than
// this is no description, and an archive that makes us read this much to
// reach it is not searched further.
constexpr std::size_t MaxDizBytes = 64 * 1024;
constexpr std::uint64_t MaxDizArchiveReading = 10 * 1024 * 1024;
constexpr std::size_t MaxDizLines = 20;
constexpr std::size_t MaxDizLineCharacters = 79;

// What the search of an archive came to.
enum class DizOutcome {
    Found,         // Lines hold the description (one line at least)
    NoMember,      // an archive without FILE_ID.DIZ or DESC.SDI
    Empty,         // its description file holds no text
    NotAnArchive,  // no archive that libarchive reads, or a damaged one
    TooLarge,      // its description file is larger than MaxDizBytes
    TooFar,        // more than MaxDizArchiveReading of reading to reach it
    Unreadable,    // the received file cannot be read (ReadError says why)
    Changed,       // the received file is no longer the one found
};

struct ArchiveDescription {
    DizOutcome Outcome = DizOutcome::NotAnArchive;
    std::string Member;  // "FILE_ID.DIZ" or "DESC.SDI", once one was found
    std::vector<std::string> Lines;
    int ReadError = 0;  // the DOS error, for Unreadable
};

// Where libarchive pulls an archive's bytes from. Read gives up to size
// bytes (0 at the end, a negative number on an error); Seek moves to an
// offset from the start, the current place or the end (whence as lseek
// takes it) and gives the new place, negative when it cannot.
struct ArchiveSource {
    std::function<long(void* data, std::size_t size)> Read;
    std::function<std::int64_t(std::int64_t offset, int whence)> Seek;
};

// The description in the archive that the source gives.
ArchiveDescription DescriptionInArchive(const ArchiveSource& source);

// The same for an archive held in memory.
ArchiveDescription DescriptionInArchiveBytes(std::string_view bytes);

// A description file's text as description lines: by the text-file rule
// (CR, LF or CR LF end a line, Ctrl-Z ends the text), a byte-order mark
// dropped, each line without its trailing blanks and cut to
// MaxDizLineCharacters (characters of UTF-8 when the text is UTF-8 by the
// rule of ticket text), at most MaxDizLines, no empty line at the end.
std::vector<std::string> DescriptionLines(std::string_view text);

// With --diz, for a ticket that will be announced: when it has no
// description (no Desc, an empty one, and no LDesc), the description of
// its received file, the entry in the ticket directory that the lookup
// found, becomes the ticket's Desc and LDesc lines; the screen and the log
// say so.
void DescribeFromArchive(std::string_view ticketName, TicketFields& ticket, const std::string& receivedName,
                         const platform::EntryIdentity& receivedId);

}  // namespace poster
