// The settings of the configuration file: the lines after the eleventh,
// "NAME" or "NAME VALUE" a line, each standing for one of the poster's
// options, so that a node need not repeat its options on every mailer's
// and cron's line. An option on the command line wins over its setting.
#pragma once

#include "poster/options.h"

#include <span>
#include <string>
#include <string_view>

namespace poster {

// The lines of the configuration read by their position; settings follow.
constexpr unsigned PositionalLines = 11;

// A setting's value as a reader gets it: the line's text, and the
// directory part of the configuration's name (a relative path in a setting
// is taken from there).
struct SettingValue {
    std::string_view Text;
    std::string_view ConfigDirectory;
};

// One setting. A setting without a value is turned on by its line and off
// by its option (OffOption); one with a value is read by Read, which says
// what is wrong with a bad value in problem.
struct SettingRow {
    std::string_view Name;       // as the manual spells it; read in any letter case
    std::string_view Value;      // what the value is ("a file"); empty: it takes none
    bool CarriesTrust;           // taken only from a configuration the links file's rule trusts
    std::string_view OffOption;  // the option that turns a setting without a value off
    bool (*Read)(const SettingValue& value, PosterOptions& options, std::string& problem);
    void (*TurnOff)(PosterOptions& options);  // what OffOption does
};

// Every setting, in the order of the manual.
std::span<const SettingRow> SettingRows();
// The setting of that name (any letter case), or none.
const SettingRow* FindSetting(std::string_view name);
// The setting that the option turns off ("--no-kludges"), or none.
const SettingRow* SettingTurnedOffBy(std::string_view option);

// A line after the eleventh split into its first word and the rest: blanks
// and tabs around both dropped, a ";" after a blank or tab, or at the
// line's beginning, starting a comment.
struct SettingLine {
    std::string_view Name;
    std::string_view Value;
};
SettingLine SplitSettingLine(std::string_view line);

// Reads the configuration's settings into options. DOS error 0, also when
// the configuration cannot be opened (ReadConfiguration says so); 13 for a
// setting with a bad value, 5 for a setting that carries trust in a
// configuration that is not trusted, each said on standard error with the
// file (and line) named, before the run has written anything.
int ReadSettings(std::string_view configName, PosterOptions& options);

// The sizes --split and Split take, in kilobytes.
constexpr unsigned MinSplitKilobytes = 4;
constexpr unsigned MaxSplitKilobytes = 64;

// --split's and Split's size, 4 to 64 kilobytes, in bytes; false, with
// what is wrong in problem ("takes 4 to 64 (kilobytes), not 3").
bool ReadSplitSize(std::string_view value, std::size_t& bytes, std::string& problem);

// Whether two words differ by one letter (one changed, added or left
// out), without regard to case.
bool DifferByOneLetter(std::string_view a, std::string_view b);

}  // namespace poster
