// Where each file area is announced: the rules of "announce.ctl", one
// "MASK TARGET" a line, the first matching mask deciding. TARGET is an echo
// area tag, NETMAIL (netmail to line 5's address) or "-" (not announced);
// an area that no rule names goes where line 6 says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace poster {

struct AnnounceRule {
    std::string Mask;    // as written
    std::string Target;  // upper case: a tag, "NETMAIL" or "-"
};

extern std::vector<AnnounceRule> AnnounceRules;

constexpr std::string_view NetmailTarget = "NETMAIL";
constexpr std::string_view NotAnnouncedTarget = "-";

// Reads "announce.ctl" from the current directory, else from the
// configuration file's (as "nopost.ctl" is found); no file, no rules. A line
// that is no rule is named on the screen and in the log, and left out.
void ReadAnnounceRules(std::string_view configName);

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

// The target of an area: the first rule whose mask matches, else line 6.
std::string AnnounceTarget(std::string_view area);

// A target that sends the message as netmail (to line 5's address).
bool IsNetmail(std::string_view target);

// The target of the message being written, set as its header is written,
// so that the control lines know a netmail from an echomail.
extern std::string MessageTarget;
// The message being written goes as netmail: it has no AREA line.
bool IsNetmail();

}  // namespace poster
