#include "poster/ticket_lines.h"

#include "platform/text/text.h"
#include "poster/log.h"

#include <string>

namespace poster {

using platform::UpCaseStr;

namespace {

// The byte-order mark that some editors and processors put before a
// UTF-8 ticket's first line.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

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

void DropByteOrderMark(std::string& line) {
    if (line.starts_with(Utf8ByteOrderMark)) line.erase(0, Utf8ByteOrderMark.size());
}

// The Crc as announcements show it: eight upper-case hexadecimal digits;
// empty for a value that is no CRC-32.
Text<255> CrcShown(std::string_view value) {
    if (value.empty() || value.size() > 8 ||
        value.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return {};
    std::string digits(8 - value.size(), '0');
    for (char c : value) digits += platform::AsciiUpper(c);
    return Text<255>(digits);
}

}  // namespace

// Lines 1 to 5 by their position; each value is what follows the first
// blank.
void ReadTicketByPosition(platform::TextReader& file, TicketFields& ticket, std::string_view ticketName) {
    std::string lines[5];
    for (std::string& line : lines) file.ReadLine(line);
    DropByteOrderMark(lines[0]);
    if (!(UpCaseStr(Text<255>(SplitKeywordLine(lines[0]).Keyword)) == std::string_view("AREA")))
        ShowAndLog(LogWarningMark, "Hint: " + std::string(ticketName) +
                                       " does not begin with an Area line; read by the position of its lines it is "
                                       "announced wrongly (leave out --positional to read it by its keywords)");
    ticket.Area = AfterKeyword(lines[0]);
    ticket.Origin = AfterKeyword(lines[1]);
    ticket.ReceivedFrom = AfterKeyword(lines[2]);
    ticket.FileName = AfterKeyword(lines[3]);
    ticket.Description = AfterKeyword(lines[4]);
}

// Whether a keyword is the wanted one (in capitals), in any letter case.
bool KeywordEquals(std::string_view keyword, std::string_view wanted) {
    if (keyword.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if (platform::AsciiUpper(keyword[i]) != wanted[i]) return false;
    return true;
}

// Every line by its keyword, in any order and letter case; the first line
// of a keyword counts, but every LDesc line is kept (up to the most that
// are kept, the screen naming the ticket whose further lines are left
// out). The file name comes from File, else Lfile, else Fullname; the
// others are the long names that find the received file when it does not.
// False when there is no Area line; an Area line without a tag gives an
// empty Area, which the caller skips as a ticket without an area.
bool ReadTicketByKeyword(platform::TextReader& file, TicketFields& ticket, std::string_view ticketName) {
    bool area = false, origin = false, desc = false, from = false, areaDesc = false, crc = false;
    Text<255> crcLine;
    Text<255> fileLine, lfileLine, fullnameLine;
    bool haveFile = false, haveLfile = false, haveFullname = false;
    bool firstLine = true, tooLong = false;
    std::string line;
    while (!file.Eof()) {
        file.ReadLine(line);
        if (firstLine) DropByteOrderMark(line);
        firstLine = false;
        KeywordLine split = SplitKeywordLine(line);
        std::string_view keyword = split.Keyword;
        std::string_view value = split.Value;
        auto first = [&](std::string_view name, bool& seen, Text<255>& into) {
            if (seen || !KeywordEquals(keyword, name)) return false;
            into = value;
            seen = true;
            return true;
        };
        if (first("AREA", area, ticket.Area) || first("ORIGIN", origin, ticket.Origin) ||
            first("DESC", desc, ticket.Description) || first("FILE", haveFile, fileLine) ||
            first("LFILE", haveLfile, lfileLine) || first("FULLNAME", haveFullname, fullnameLine) ||
            first("FROM", from, ticket.ReceivedFrom) || first("AREADESC", areaDesc, ticket.AreaDescription) ||
            first("CRC", crc, crcLine))
            continue;
        // A bare LDesc is no line of the description.
        if (!KeywordEquals(keyword, "LDESC") || value.empty()) continue;
        if (ticket.LongDescription.size() < MaxLongDescriptionLines) {
            ticket.LongDescription.emplace_back(value);
        } else if (!tooLong) {
            ShowAndLog(LogWarningMark, "Ticket " + std::string(ticketName) + ": its LDesc lines after the " +
                                           std::to_string(MaxLongDescriptionLines) + "th are left out");
            tooLong = true;
        }
    }
    ticket.Crc = CrcShown(crcLine.view());
    const Text<255>* names[3];
    std::size_t count = 0;
    if (haveFile) names[count++] = &fileLine;
    if (haveLfile) names[count++] = &lfileLine;
    if (haveFullname) names[count++] = &fullnameLine;
    if (count > 0) {
        ticket.FileName = *names[0];
        ticket.LongNames.clear();
        for (std::size_t i = 1; i < count; ++i) ticket.LongNames.push_back(*names[i]);
    }
    return area;
}

}  // namespace poster
