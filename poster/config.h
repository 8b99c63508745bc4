// The poster's settings ("quillox.cfg", one setting per line by position)
// and its exclusion list ("nopost.ctl", one area tag per line).
#pragma once

#include "platform/dos_files.h"
#include "platform/text.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace poster {

using platform::Text;

struct PosterSettings_t {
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
    std::uint16_t OrigNet = 0;
    std::uint16_t OrigNode = 0;
    std::uint16_t DestNet = 0;
    std::uint16_t DestNode = 0;
    // The zones of lines 4 and 5; 0 when an address has none. Only the
    // control lines and the packet header's zone fields use them.
    std::uint16_t OrigZone = 0;
    std::uint16_t DestZone = 0;
};

constexpr std::size_t MaxExclusions = 21;

struct ExclusionList_t {
    std::array<Text<255>, MaxExclusions> Entries;
    std::size_t Count = 0;
};

extern PosterSettings_t PosterSettings;
extern ExclusionList_t ExclusionList;

struct NodeNumbers {
    std::uint16_t Net;
    std::uint16_t Node;
};

// Reads the configuration and "nopost.ctl" and empties the ticket tables.
// DOS error 0; or, when the configuration cannot be opened, 2 (not found, or
// no regular file) or 5 (not readable), and the run ends then.
int ReadConfiguration(std::string_view configName);

NodeNumbers ParseNodeAddress(std::string_view address);

// The zone of an address: the number before its first ":", read as the net
// and node are read; 0 when there is no ":".
std::uint16_t ParseZone(std::string_view address);

// An area that nopost.ctl names (a tag or a mask), or that announce.ctl
// sends nowhere ("-").
bool IsExcluded(std::string_view areaName);

// Opens a file of that name from the current directory, else from the
// configuration file's: a mailer starts the poster in "/", with the
// configuration named by its full path. DOS error 0, or the error.
int OpenBesideConfiguration(std::string_view configName, std::string_view fileName, platform::TextReader& file);

}  // namespace poster
