#include "poster/move_record.h"

#include "platform/dos/byte_files.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>

namespace poster {

namespace {

const char* const RecordHeading = "QUILLOX MOVES 2";
// The form before the owed packet's identity was kept.
const char* const FirstFormHeading = "QUILLOX MOVES 1";

// Names in the record: every byte that is no printable character, and "%",
// as %XX; an empty name as "%" alone.
std::string Escape(std::string_view text) {
    // An empty name would leave no word at a line's end and fail the word count in ParseRecord.
    if (text.empty()) return "%";
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // The bounds take in the blank and the line feed: "MY FILE" becomes "MY%20FILE", and
        // "100%" becomes "100%25".
        if (u <= 0x20 || u >= 0x7F || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    if (text == "%") return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow: in "A%2" i is 1 and the size 3, so the name is refused.
        if (i + 2 >= text.size() || !IsHex(text.substr(i + 1, 2))) return false;
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
    }
    return true;
}

// An identity as five numbers: device, inode, size, and the modification
// time in seconds and nanoseconds; "- - - - -" when it is not known.
std::string IdentityText(const platform::EntryIdentity& id) {
    if (!id.known) return "- - - - -";
    return std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.size) + " " +
           std::to_string(id.modifiedSeconds) + " " + std::to_string(id.modifiedNanoseconds);
}

constexpr std::size_t IdentityWords = 5;

// A whole word as a number of that type, every value of it (a sign only
// where the type has one).
template <typename Number>
bool ReadNumber(std::string_view word, Number& value) {
    if (word.empty() || word.front() == '+') return false;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

bool AllDashes(const std::vector<std::string_view>& words, std::size_t at, std::size_t count) {
    for (std::size_t i = at; i < at + count; ++i)
        if (words[i] != "-") return false;
    return true;
}

// The words of an identity, as IdentityText writes them.
bool ParseIdentity(const std::vector<std::string_view>& words, std::size_t at, platform::EntryIdentity& id) {
    id = {};
    if (AllDashes(words, at, IdentityWords)) return true;
    id.known = id.detailed = ReadNumber(words[at], id.device) && ReadNumber(words[at + 1], id.inode) &&
                             ReadNumber(words[at + 2], id.size) && ReadNumber(words[at + 3], id.modifiedSeconds) &&
                             ReadNumber(words[at + 4], id.modifiedNanoseconds) && id.modifiedNanoseconds >= 0 &&
                             id.modifiedNanoseconds < 1000000000;
    return id.known;
}

// The first form's three words: device, inode, and the status change time
// in nanoseconds, which this version does not compare (an entry of such a
// record is told by its device and inode alone).
bool ParseFirstFormIdentity(const std::vector<std::string_view>& words, std::size_t at, platform::EntryIdentity& id) {
    id = {};
    if (AllDashes(words, at, 3)) return true;
    std::int64_t nanoseconds = 0;
    id.known = ReadNumber(words[at], id.device) && ReadNumber(words[at + 1], id.inode) &&
               ReadNumber(words[at + 2], nanoseconds);
    return id.known;
}

std::vector<std::string_view> SplitLines(std::string_view text, bool& whole) {
    std::vector<std::string_view> lines;
    whole = true;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            whole = false;  // no whole line
            break;
        }
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// "KEY NAME" into field.
bool ParseNamed(std::string_view line, std::string_view key, std::string& field) {
    std::vector<std::string_view> words = Words(line);
    return words.size() == 2 && words[0] == key && Unescape(words[1], field);
}

// "PAIR" for a pair moved into the --done directory, "REMOVE" (second form)
// for one removed from the ticket directory when its file has another name.
bool ParsePair(std::string_view line, int form, OwedMove& move) {
    std::vector<std::string_view> words = Words(line);
    std::size_t numbers = form == 1 ? 3 : IdentityWords;
    move.Remove = form != 1 && !words.empty() && words[0] == "REMOVE";
    if (words.size() != 3 + 2 * numbers || (words[0] != "PAIR" && !move.Remove) ||
        !Unescape(words[1], move.TicketName) || !Unescape(words[2 + numbers], move.FileName))
        return false;
    if (form == 1) return ParseFirstFormIdentity(words, 2, move.Ticket) && ParseFirstFormIdentity(words, 6, move.File);
    return ParseIdentity(words, 2, move.Ticket) && ParseIdentity(words, 3 + IdentityWords, move.File);
}

}  // namespace

namespace {

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = platform::AsciiLower(c);
    return lower;
}

}  // namespace

// The owner tag of the packets this ticket directory's records owe: the
// directory's device and inode, so that a run for another ticket directory
// on the same inbound never takes them for its own.
std::string OwnerTagOf(const platform::EntryIdentity& directory) {
    char tag[48];
    std::snprintf(tag, sizeof tag, "%llx-%llx", static_cast<unsigned long long>(directory.device),
                  static_cast<unsigned long long>(directory.inode));
    return tag;
}

// The first form of a record named the owed file by the temporary's name.
std::string FirstFormOwedName(const std::string& temporaryPath) {
    return temporaryPath.ends_with(".tmp") ? temporaryPath.substr(0, temporaryPath.size() - 4) + ".owed"
                                           : temporaryPath;
}

// Our own name for a packet while it is written, in the inbound directory:
// ".NNNNNNNN.pkt.PID.RANDOM" and the suffix (".tmp"; ".OWNER.owed" once
// set aside, ".owed" in a record of the first form).
bool IsOwnPacketTemporary(const std::string& path, std::string_view suffix) {
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (name.find(' ') != std::string::npos || !name.starts_with('.') || !name.ends_with(suffix)) return false;
    name.resize(name.size() - suffix.size());
    // ".", 8 hex digits, ".pkt.", digits, ".", 8 letters or digits
    if (name.size() < 1 + 8 + 5 + 1 + 1 + 8 || !IsHex(name.substr(1, 8)) || LowerCase(name.substr(9, 5)) != ".pkt.")
        return false;
    std::string_view rest = std::string_view(name).substr(14);
    std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0 ||
        rest.substr(0, dot).find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    std::string_view random = rest.substr(dot + 1);
    return random.size() == 8 &&
           random.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string_view::npos;
}

bool NamesOwnPacket(const MoveRecord& record) {
    if (record.form == 1)
        return IsOwnPacketTemporary(record.temporaryPacket, ".tmp") &&
               record.owedPacket == FirstFormOwedName(record.temporaryPacket);
    std::size_t dot = record.owedPacket.find_last_of('.', record.owedPacket.size() - 6);
    return record.owedPacket.ends_with(".owed") && dot != std::string::npos &&
           platform::IsOwnerTag(record.owedPacket.substr(dot + 1, record.owedPacket.size() - 5 - dot - 1)) &&
           IsOwnPacketTemporary(record.owedPacket, record.owedPacket.substr(dot));
}

// The directory part of a host path ("." for a name alone).
std::string DirectoryOfPath(const std::string& hostPath) {
    std::size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool IsHex(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Two blanks in a row give an empty word between them, which upsets the counts in ParseRecord. The
// words are views into line, whose text must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string RecordText(const MoveRecord& record) {
    std::string text = std::string(RecordHeading) + "\n";
    text += "PACKET " + Escape(record.owedPacket) + " " + IdentityText(record.owedIdentity) + " " +
            std::to_string(record.owedDirectory.device) + " " + std::to_string(record.owedDirectory.inode) +
            (record.packetNamed ? " NAMED" : " OWED") + "\n";
    text += "FROM " + Escape(record.from) + "\n";
    text += "TO " + Escape(record.to) + "\n";
    for (const OwedMove& move : record.moves)
        text += (move.Remove ? "REMOVE " : "PAIR ") + Escape(move.TicketName) + " " + IdentityText(move.Ticket) + " " +
                Escape(move.FileName) + " " + IdentityText(move.File) + "\n";
    text += "END\n";
    return text;
}

bool ParseRecord(const std::string& text, MoveRecord& record) {
    record = {};
    bool whole = false;
    std::vector<std::string_view> lines = SplitLines(text, whole);
    if (!whole || lines.size() < 2 || lines.back() != "END") return false;
    std::size_t at = 1;
    if (lines.front() == FirstFormHeading) {
        record.form = 1;
        if (lines.size() < 6 || !ParseNamed(lines[1], "TEMPORARY", record.temporaryPacket) ||
            !ParseNamed(lines[2], "PACKET", record.owedPacket))
            return false;
        at = 3;
    } else {
        std::vector<std::string_view> words = Words(lines.size() > 1 ? lines[1] : "");
        if (lines.front() != RecordHeading || lines.size() < 5 || words.size() != 5 + IdentityWords ||
            words[0] != "PACKET" || !Unescape(words[1], record.owedPacket) ||
            !ParseIdentity(words, 2, record.owedIdentity) || !record.owedIdentity.known ||
            !ReadNumber(words[2 + IdentityWords], record.owedDirectory.device) ||
            !ReadNumber(words[3 + IdentityWords], record.owedDirectory.inode))
            return false;
        record.owedDirectory.known = true;
        std::string_view state = words[4 + IdentityWords];
        if (state != "OWED" && state != "NAMED") return false;
        record.packetNamed = state == "NAMED";
        at = 2;
    }
    if (!ParseNamed(lines[at], "FROM", record.from) || !ParseNamed(lines[at + 1], "TO", record.to)) return false;
    for (std::size_t i = at + 2; i + 1 < lines.size(); ++i) {
        OwedMove move;
        if (!ParsePair(lines[i], record.form, move)) return false;
        record.moves.push_back(move);
    }
    return true;
}

}  // namespace poster
