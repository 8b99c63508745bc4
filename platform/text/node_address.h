// FidoNet addresses as today's nodes write them: [zone:]net/node[.point]
// [@domain]. One reader for both programs, so that the installer takes
// exactly what the poster reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct NodeAddress {
    std::uint16_t Zone = 0;  // 0 when the text has none
    std::uint16_t Net = 0;
    std::uint16_t Node = 0;
    std::uint16_t Point = 0;  // 0: the node itself
    std::string Domain;       // without the "@"; empty when there is none

    bool HasZone() const { return Zone != 0; }
    bool IsPoint() const { return Point != 0; }
    friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

// Reads an address. Blanks around it and before each number are ignored
// ("1: 234/ 567"); each number is read as the programs read numbers
// (decimal, or "$" and hex digits) and must lie in 0..65535; the domain is
// one word of printable characters. False for anything else, and then the
// address is left as it was.
bool ParseNodeAddress(std::string_view text, NodeAddress& address);

// zone:net/node, then ".point" when there is a point; the domain is left
// out. The 4D form that MSGID, INTL and the origin line carry.
std::string FormatNodeAddress(const NodeAddress& address);

}  // namespace platform
