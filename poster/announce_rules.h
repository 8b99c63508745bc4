// Where each file area is announced, and how its messages are addressed:
// the rules of "announce.ctl", one "MASK TARGET [KEY=VALUE]..." a line, the
// first matching mask deciding. TARGET is an echo area tag, NETMAIL
// (netmail, to line 5's address unless the rule gives one) or "-" (not
// announced); an area that no rule names goes where line 6 says.
#pragma once

#include "platform/text/node_address.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

// The attributes of a packed message that a rule may set (FTS-0001).
constexpr std::uint16_t PrivateAttribute = 0x0001;
constexpr std::uint16_t CrashAttribute = 0x0002;

struct AnnounceRule {
    std::string Mask;    // as written
    std::string Target;  // upper case: a tag, "NETMAIL" or "-"
    // The fields after the target; an empty text takes the configuration's
    // ("All", line 7, the subject of line 3, line 8).
    std::string To;
    std::string From;
    std::string Subject;
    std::string OriginLine;
    // A netmail's destination; unset: line 5.
    std::optional<platform::NodeAddress> Address;
    std::uint16_t Attributes = 0;
    // Every area of the rule in one message.
    bool Combine = false;
    // Its line in announce.ctl; 0 for line 6's target.
    unsigned Line = 0;
};

extern std::vector<AnnounceRule> AnnounceRules;

constexpr std::string_view NetmailTarget = "NETMAIL";
constexpr std::string_view NotAnnouncedTarget = "-";

// Reads "announce.ctl" from the current directory, else from the
// configuration file's (as "nopost.ctl" is found); no file, no rules. A line
// that is no rule is named on the screen and in the log, and left out.
void ReadAnnounceRules(std::string_view configName);

// The rule a line makes; empty when it is one, else why it is not.
std::string ReadAnnounceRule(std::string_view line, AnnounceRule& rule);

// Two texts equal but for the case of ASCII letters (tags, keywords and
// passwords are compared so).
bool SameWithoutCase(std::string_view a, std::string_view b);

// An area tag against a mask, without regard to case: "*" stands for any
// run of characters, "?" for one. A mask without either names one area: the
// whole tag, or with firstTwelve also its first 12 characters (as the
// exclusion list's tags were once kept).
bool AreaMaskMatches(std::string_view mask, std::string_view area, bool firstTwelve);

// The line without the UTF-8 byte-order mark that some editors put before
// a file's first line.
std::string_view WithoutByteOrderMark(std::string_view line);

// The rule of an area: the first whose mask matches, else one of line 6's
// target with the configuration's fields.
AnnounceRule RuleOf(std::string_view area);
// Its target.
std::string AnnounceTarget(std::string_view area);

// A target that sends the message as netmail.
bool IsNetmail(std::string_view target);

// Where a netmail of the rule goes: its address (a zone left out is line
// 4's), else line 5's.
platform::NodeAddress DestinationOf(const AnnounceRule& rule);

}  // namespace poster
