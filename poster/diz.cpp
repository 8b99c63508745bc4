#include "poster/diz.h"

#include "platform/dos/entries.h"
#include "platform/text/utf8.h"
#include "poster/charset.h"
#include "poster/config.h"
#include "poster/log.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace poster {

namespace {

// The byte that ends a DOS text, and the mark some editors put before a
// UTF-8 text's first line.
constexpr char CtrlZ = '\x1A';
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";
// A description line goes into a ticket's text of 255 bytes.
constexpr std::size_t MaxLineBytes = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutTrailingBlanks(std::string_view line) {
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    return line;
}

// The first MaxDizLineCharacters characters of a line, never half a UTF-8
// character and never more than a ticket's text holds.
std::string_view CutLine(std::string_view line, bool utf8) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < line.size() && characters < MaxDizLineCharacters; ++characters) {
        std::size_t length = utf8 ? std::max<std::size_t>(1, platform::Utf8CharacterLength(line.substr(end))) : 1;
        if (end + length > MaxLineBytes) break;
        end += length;
    }
    return line.substr(0, end);
}

// Names compared as DOS compares them: ASCII letters in either case.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
               return upper(x) == upper(y);
           });
}

enum class Member { None, Diz, Sdi };

// A description file stands at the top of the archive ("./" before it, as
// tar writes it, aside); one in a folder describes something else.
Member MemberOf(archive_entry* entry) {
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr)
        return Member::None;
    std::string_view name = path;
    if (name.starts_with("./")) name.remove_prefix(2);
    if (SameName(name, "FILE_ID.DIZ")) return Member::Diz;
    if (SameName(name, "DESC.SDI")) return Member::Sdi;
    return Member::None;
}

// What libarchive pulls through, counted against the reading limit.
struct Reading {
    const ArchiveSource* Source = nullptr;
    std::uint64_t Read = 0;
    bool TooFar = false;
    std::vector<unsigned char> Block = std::vector<unsigned char>(64 * 1024);
};

la_ssize_t ReadBlock(struct archive* archive, void* data, const void** buffer) {
    Reading& reading = *static_cast<Reading*>(data);
    if (reading.TooFar) return ARCHIVE_FATAL;
    // One byte beyond the limit is asked for, to tell an archive that ends
    // at it from one that goes on.
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(reading.Block.size(), MaxDizArchiveReading + 1 - reading.Read));
    long got = reading.Source->Read(reading.Block.data(), want);
    if (got < 0) {
        archive_set_error(archive, EIO, "the archive cannot be read");
        return ARCHIVE_FATAL;
    }
    reading.Read += static_cast<std::uint64_t>(got);
    if (reading.Read > MaxDizArchiveReading) {
        reading.TooFar = true;
        archive_set_error(archive, EIO, "more reading than a description is worth");
        return ARCHIVE_FATAL;
    }
    *buffer = reading.Block.data();
    return got;
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
    std::int64_t position = static_cast<Reading*>(data)->Source->Seek(offset, whence);
    return position < 0 ? ARCHIVE_FATAL : position;
}

struct ArchiveFree {
    void operator()(struct archive* archive) const { archive_read_free(archive); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveFree>;

// The compressions of tar that libarchive itself decodes: one that it
// would hand to an outside program instead is left out, so that no
// program runs on a file another node sent.
using FilterSupport = int (*)(struct archive*);
const std::vector<FilterSupport>& BuiltInFilters() {
    static const std::vector<FilterSupport> filters = [] {
        std::vector<FilterSupport> found;
        for (FilterSupport filter :
             {archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
              archive_read_support_filter_lzma, archive_read_support_filter_lzip, archive_read_support_filter_zstd,
              archive_read_support_filter_lz4, archive_read_support_filter_compress}) {
            ArchiveHandle probe(archive_read_new());
            if (probe && filter(probe.get()) == ARCHIVE_OK) found.push_back(filter);
        }
        return found;
    }();
    return filters;
}

ArchiveHandle NewArchiveReader() {
    ArchiveHandle archive(archive_read_new());
    if (!archive) throw std::bad_alloc();
    for (FilterSupport filter : BuiltInFilters()) filter(archive.get());
    for (FilterSupport format :
         {archive_read_support_format_zip, archive_read_support_format_lha, archive_read_support_format_rar,
          archive_read_support_format_rar5, archive_read_support_format_7zip, archive_read_support_format_tar})
        format(archive.get());
    return archive;
}

ArchiveDescription Outcome(DizOutcome outcome) {
    ArchiveDescription description;
    description.Outcome = outcome;
    return description;
}

// An archive that libarchive gave up on: refused, damaged, or stopped by
// the reading limit.
ArchiveDescription Failed(const Reading& reading) {
    return Outcome(reading.TooFar ? DizOutcome::TooFar : DizOutcome::NotAnArchive);
}

// The member the reader stands at, in memory, at most MaxDizBytes of it.
ArchiveDescription ReadMember(struct archive* archive, archive_entry* entry, const Reading& reading) {
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > static_cast<la_int64_t>(MaxDizBytes))
        return Outcome(DizOutcome::TooLarge);
    std::string text;
    char block[8192];
    for (;;) {
        la_ssize_t got = archive_read_data(archive, block, sizeof block);
        if (got == 0) break;
        if (got < 0) return Failed(reading);
        text.append(block, static_cast<std::size_t>(got));
        if (text.size() > MaxDizBytes) return Outcome(DizOutcome::TooLarge);
    }
    ArchiveDescription description = Outcome(DizOutcome::Empty);
    description.Lines = DescriptionLines(text);
    if (!description.Lines.empty()) description.Outcome = DizOutcome::Found;
    return description;
}

}  // namespace

std::vector<std::string> DescriptionLines(std::string_view text) {
    text = text.substr(0, text.find(CtrlZ));
    if (text.starts_with(Utf8ByteOrderMark)) text.remove_prefix(Utf8ByteOrderMark.size());
    std::vector<std::string_view> kept;
    while (!text.empty() && kept.size() < MaxDizLines) {
        std::size_t end = text.find_first_of("\r\n");
        kept.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(text.substr(end, 2) == "\r\n" ? end + 2 : end + 1);
    }
    // The lines kept are UTF-8 by the rule of ticket text (well-formed, and
    // a byte above 7Fh), else code page 437.
    bool wellFormed = true, high = false;
    for (std::string_view line : kept) {
        wellFormed = wellFormed && IsUtf8(line);
        high = high || HasHighBytes(line);
    }
    std::vector<std::string> lines;
    for (std::string_view line : kept) lines.emplace_back(WithoutTrailingBlanks(CutLine(line, wellFormed && high)));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

ArchiveDescription DescriptionInArchive(const ArchiveSource& source) {
    Reading reading;
    reading.Source = &source;
    ArchiveHandle archive = NewArchiveReader();
    archive_read_set_read_callback(archive.get(), ReadBlock);
    if (source.Seek) archive_read_set_seek_callback(archive.get(), SeekTo);
    archive_read_set_callback_data(archive.get(), &reading);
    if (archive_read_open1(archive.get()) != ARCHIVE_OK) return Failed(reading);
    // FILE_ID.DIZ wherever it stands; DESC.SDI only when there is none.
    ArchiveDescription sdi = Outcome(DizOutcome::NoMember);
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(archive.get(), &entry);
        if (status == ARCHIVE_EOF) return sdi;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return Failed(reading);
        Member member = MemberOf(entry);
        if (member == Member::None || (member == Member::Sdi && sdi.Outcome != DizOutcome::NoMember)) continue;
        ArchiveDescription description = ReadMember(archive.get(), entry, reading);
        description.Member = member == Member::Diz ? "FILE_ID.DIZ" : "DESC.SDI";
        if (member == Member::Diz || description.Outcome == DizOutcome::NotAnArchive ||
            description.Outcome == DizOutcome::TooFar)
            return description;
        sdi = std::move(description);
    }
}

ArchiveDescription DescriptionInArchiveBytes(std::string_view bytes) {
    std::size_t at = 0;
    ArchiveSource source;
    source.Read = [&](void* data, std::size_t size) {
        std::size_t got = std::min(size, bytes.size() - at);
        std::copy_n(bytes.data() + at, got, static_cast<char*>(data));
        at += got;
        return static_cast<long>(got);
    };
    source.Seek = [&](std::int64_t offset, int whence) -> std::int64_t {
        std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<std::int64_t>(at)
                                                 : static_cast<std::int64_t>(bytes.size());
        if (offset < -base || offset > static_cast<std::int64_t>(bytes.size()) - base) return -1;
        at = static_cast<std::size_t>(base + offset);
        return static_cast<std::int64_t>(at);
    };
    return DescriptionInArchive(source);
}

namespace {

// The description in the received file: the entry the lookup found,
// opened as its CRC-32 is read (a link only when the link rule lets it be
// followed), and read through that descriptor alone.
ArchiveDescription DescriptionInReceivedFile(const std::string& receivedName, const platform::EntryIdentity& id) {
    platform::FoundFile file;
    bool changed = false;
    if (int error = file.Open(TicketDirectory(), receivedName, id, changed); error != platform::DosOk) {
        ArchiveDescription unreadable = Outcome(DizOutcome::Unreadable);
        unreadable.ReadError = error;
        return unreadable;
    }
    if (changed) return Outcome(DizOutcome::Changed);
    int readError = platform::DosOk;
    ArchiveSource source;
    source.Read = [&](void* data, std::size_t size) -> long {
        std::size_t got = 0;
        readError = file.Read(data, size, got);
        return readError == platform::DosOk ? static_cast<long>(got) : -1;
    };
    source.Seek = [&](std::int64_t offset, int whence) -> std::int64_t {
        platform::SeekOrigin origin = whence == SEEK_SET   ? platform::SeekOrigin::Start
                                      : whence == SEEK_CUR ? platform::SeekOrigin::Current
                                                           : platform::SeekOrigin::End;
        std::int64_t position = 0;
        return file.Seek(offset, origin, position) == platform::DosOk ? position : -1;
    };
    ArchiveDescription description = DescriptionInArchive(source);
    if (readError != platform::DosOk) {
        description = Outcome(DizOutcome::Unreadable);
        description.ReadError = readError;
    }
    return description;
}

std::string WhyNoDescription(const ArchiveDescription& description) {
    switch (description.Outcome) {
    case DizOutcome::NoMember: return "it holds no FILE_ID.DIZ or DESC.SDI";
    case DizOutcome::Empty: return "its " + description.Member + " holds no text";
    case DizOutcome::NotAnArchive: return "it is no archive that can be read (or a damaged one)";
    case DizOutcome::TooLarge:
        return "its " + description.Member + " is larger than " + std::to_string(MaxDizBytes / 1024) + " KB";
    case DizOutcome::TooFar:
        return "it takes more than " + std::to_string(MaxDizArchiveReading / (1024 * 1024)) +
               " MB of reading to reach its description";
    case DizOutcome::Unreadable: return "it cannot be read (DOS error " + std::to_string(description.ReadError) + ")";
    case DizOutcome::Changed: return "it is no longer the file found";
    case DizOutcome::Found: break;
    }
    return {};
}

bool HasNoDescription(const TicketFields& ticket) {
    return ticket.Description.view().find_first_not_of(" \t") == std::string_view::npos &&
           ticket.LongDescription.empty();
}

}  // namespace

void DescribeFromArchive(std::string_view ticketName, TicketFields& ticket, const std::string& receivedName,
                         const platform::EntryIdentity& receivedId) {
    // An area that is not announced needs no description.
    if (!HasNoDescription(ticket) || !WhyExcluded(ticket.Area.view()).empty()) return;
    ArchiveDescription found = DescriptionInReceivedFile(receivedName, receivedId);
    std::string about = "Ticket " + std::string(ticketName) + ": ";
    if (found.Outcome != DizOutcome::Found) {
        Log(LogProgressMark, about + "no description from " + receivedName + ": " + WhyNoDescription(found));
        return;
    }
    // The lines are the ticket's text as a Desc and its LDesc lines are.
    ticket.Description = found.Lines.front();
    ticket.LongDescription.assign(found.Lines.begin() + 1, found.Lines.end());
    ShowAndLog(LogProgressMark, about + "the description of " + receivedName + " is its " + found.Member + " (" +
                                    std::to_string(found.Lines.size()) + " line(s))");
}

}  // namespace poster
