// The poster's settings ("quillox.cfg", one setting per line by position)
// and its exclusion list ("nopost.ctl", one area tag per line).
#pragma once

#include "platform/dos/text_files.h"
#include "platform/text/node_address.h"
#include "platform/text/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

using platform::Text;

// An "AREA TAG DESCRIPTION" line after the eleventh.
struct AreaDescriptionRecord {
    std::string Tag;
    std::string Description;
};

struct PosterSettingsRecord {
    Text<255> InboundDir;     // line 1
    Text<255> TicDir;         // line 2
    Text<255> BoardName;      // line 3
    Text<255> OriginAddress;  // line 4
    Text<255> DestAddress;    // line 5
    Text<255> EchoArea;       // line 6, upper case
    Text<255> FromName;       // line 7
    Text<255> OriginLine;     // line 8
    Text<255> Comment1;       // line 9
    Text<255> Comment2;       // line 10
    bool ResetDate = false;   // line 11 is "RESETDATE"
    // Lines 4 and 5 as addresses; a zone left out is 0. An empty line
    // gives 0/0, as it always did.
    platform::NodeAddress Origin;
    platform::NodeAddress Destination;
    // The area description lines, in the file's order.
    std::vector<AreaDescriptionRecord> AreaDescriptions;
};

constexpr std::size_t MaxExclusions = 21;

struct ExclusionListRecord {
    std::array<Text<255>, MaxExclusions> Entries;
    std::size_t Count = 0;
};

extern PosterSettingsRecord PosterSettings;
extern ExclusionListRecord ExclusionList;

// Reads the configuration and "nopost.ctl" and empties the ticket tables.
// Of the lines after the eleventh it keeps the area descriptions, and names
// on the screen a first word that a letter keeps from a setting's name (the
// settings themselves are ReadSettings').
// DOS error 0; or, when the configuration cannot be opened, 2 (not found, or
// no regular file) or 5 (not readable), and the run ends then. An address
// line that holds something other than an address ends the run with error
// 13 (the screen names the line).
int ReadConfiguration(std::string_view configName);

// The description of an area line after the eleventh gives the tag
// (compared without regard to case; the first line of a tag counts);
// empty when none does.
std::string_view AreaDescriptionOf(std::string_view tag);

// The address as the origin line shows it: [zone:]net/node[.point][@domain].
std::string AddressText(const platform::NodeAddress& address);

// An area that nopost.ctl names (a tag or a mask; a tag names the whole
// area tag, or its first 12 characters, as lists written when tags were
// known by those), or that announce.ctl sends nowhere ("-").
bool IsExcluded(std::string_view areaName);
// Why the area is excluded (the nopost.ctl entry, or a "-" rule of
// announce.ctl); empty when it is announced.
std::string WhyExcluded(std::string_view areaName);

// Opens a file of that name from the current directory, else from the
// configuration file's: a mailer starts the poster in "/", with the
// configuration named by its full path. DOS error 0, or the error.
int OpenBesideConfiguration(std::string_view configName, std::string_view fileName, platform::TextReader& file);

}  // namespace poster
