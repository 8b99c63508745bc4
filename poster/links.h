// The node's links (--links FILE): "ADDRESS PASSWORD" a line. With a links
// file, a ticket is announced only when its From line names a link and its
// Pw line carries that link's password.
#pragma once

#include "platform/text/node_address.h"

#include <string>
#include <string_view>
#include <vector>

namespace poster {

struct Link {
    platform::NodeAddress Address;  // zone 0 when the line gives none
    std::string Password;           // empty when the line gives none
};

// The links that ReadLinks read.
extern std::vector<Link> Links;

// Reads the links file named by --links: DOS error 0, or the error that
// keeps it from being read (the run must not start then). A line whose
// address cannot be read is named on standard error and in the log, and
// left out.
int ReadLinks(const std::string& fileName);

// Whether the ticket comes from a link with its password; when not, why
// in reason. Reads the ticket's From and Pw by keyword, whatever the
// reading of its other lines.
bool IsFromKnownLink(std::string_view ticketName, std::string& reason);

// Two addresses of one node: zone (line 4's when one has none), net, node
// and point; the domain is not compared.
bool SameNode(platform::NodeAddress a, platform::NodeAddress b, std::uint16_t ownZone);

// Passwords as ticket processors compare them: without regard to case.
bool SamePassword(std::string_view a, std::string_view b);

}  // namespace poster
