#include "poster/move_record.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace poster {

namespace {

const char* const RecordHeading = "QUILLOX MOVES 1";

// Names in the record: every byte that is no printable character, and "%",
// as %XX; an empty name as "%" alone.
std::string Escape(std::string_view text) {
    if (text.empty()) return "%";
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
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
        if (i + 2 >= text.size() || !IsHex(text.substr(i + 1, 2))) return false;
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
    }
    return true;
}

std::string IdentityText(const platform::EntryIdentity& id) {
    return id.known ? std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.changed)
                    : "- - -";
}

bool ParseIdentity(std::string_view device, std::string_view inode, std::string_view changed,
                   platform::EntryIdentity& id) {
    id = {};
    if (device == "-" && inode == "-" && changed == "-") return true;
    auto number = [](std::string_view text, std::uint64_t& value) {
        if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        value = std::stoull(std::string(text));
        return true;
    };
    // A time past the largest is none that RecordText wrote.
    std::uint64_t time = 0;
    id.known = number(device, id.device) && number(inode, id.inode) && number(changed, time) &&
               time <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    id.changed = static_cast<std::int64_t>(time);
    return id.known;
}

}  // namespace

bool IsHex(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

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
    text += "TEMPORARY " + Escape(record.temporaryPacket) + "\n";
    text += "PACKET " + Escape(record.owedPacket) + "\n";
    text += "FROM " + Escape(record.from) + "\n";
    text += "TO " + Escape(record.to) + "\n";
    for (const OwedMove& move : record.moves)
        text += "PAIR " + Escape(move.TicketName) + " " + IdentityText(move.Ticket) + " " + Escape(move.FileName) +
                " " + IdentityText(move.File) + "\n";
    text += "END\n";
    return text;
}

bool ParseRecord(const std::string& text, MoveRecord& record) {
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;  // no whole line
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 1);
    }
    if (lines.size() < 6 || lines.front() != RecordHeading || lines.back() != "END") return false;
    const char* keys[] = {"TEMPORARY", "PACKET", "FROM", "TO"};
    std::string* fields[] = {&record.temporaryPacket, &record.owedPacket, &record.from, &record.to};
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string_view> words = Words(lines[static_cast<std::size_t>(i) + 1]);
        if (words.size() != 2 || words[0] != keys[i] || !Unescape(words[1], *fields[i])) return false;
    }
    for (std::size_t i = 5; i + 1 < lines.size(); ++i) {
        std::vector<std::string_view> words = Words(lines[i]);
        OwedMove move;
        if (words.size() != 9 || words[0] != "PAIR" || !Unescape(words[1], move.TicketName) ||
            !ParseIdentity(words[2], words[3], words[4], move.Ticket) || !Unescape(words[5], move.FileName) ||
            !ParseIdentity(words[6], words[7], words[8], move.File))
            return false;
        record.moves.push_back(move);
    }
    return true;
}

}  // namespace poster
