/*
 * Reads and writes node addresses. The reader cuts the text at its separators, domain first, then
 * zone, net, point and node, and passes each number through one range-checked helper. The parts
 * gather in a local address that replaces the caller's only when all of them have been read.
 */
#include "platform/text/node_address.h"

#include "platform/text/number_text.h"

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// One number of the address: blanks before it, then the number itself.
bool ReadPart(std::string_view text, std::uint16_t& value) {
    // Also takes off tabs and trailing blanks, which NumberFromText would refuse.
    text = TrimBlanks(text);
    std::int32_t number = 0;
    // NumberFromText accepts a sign and "$" patterns, so "-1" and "$FFFFFFFF" both arrive as -1
    // and are refused here.
    if (text.empty() || !NumberFromText(text, number) || number < 0 || number > 0xFFFF) return false;
    value = static_cast<std::uint16_t>(number);
    return true;
}

bool IsDomain(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // The text was cut at its first "@", so a second one ends up in the domain and is refused
        // here.
        if (u <= 0x20 || u >= 0x7F || c == '@' || c == ':' || c == '/') return false;
    }
    return true;
}

}  // namespace

bool ParseNodeAddress(std::string_view text, NodeAddress& address) {
    NodeAddress read;
    text = TrimBlanks(text);
    // The domain goes first because it may hold dots, which the search for the point would
    // otherwise find.
    if (std::size_t at = text.find('@'); at != std::string_view::npos) {
        std::string_view domain = TrimBlanks(text.substr(at + 1));
        if (!IsDomain(domain)) return false;
        read.Domain = std::string(domain);
        text = text.substr(0, at);
    }
    if (std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        if (!ReadPart(text.substr(0, colon), read.Zone)) return false;
        text.remove_prefix(colon + 1);
    }
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || !ReadPart(text.substr(0, slash), read.Net)) return false;
    text.remove_prefix(slash + 1);
    // The point is optional, but a dot with nothing after it fails, as ReadPart refuses an empty
    // text.
    if (std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        if (!ReadPart(text.substr(dot + 1), read.Point)) return false;
        text = text.substr(0, dot);
    }
    if (!ReadPart(text, read.Node)) return false;
    address = std::move(read);
    return true;
}

std::string FormatNodeAddress(const NodeAddress& address) {
    std::string text =
        std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" + std::to_string(address.Node);
    if (address.IsPoint()) text += "." + std::to_string(address.Point);
    return text;
}

}  // namespace platform
