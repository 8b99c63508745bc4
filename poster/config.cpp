/*
 * Reads the configuration by line position into the global PosterSettings, then the exclusion list
 * and the announce rules, and answers questions about areas from them. ReadConfiguration has to
 * run first: AreaDescriptionOf, WhyExcluded and IsExcluded look only at what it loaded. A
 * configuration that cannot be opened is returned as an error code, while a bad address line
 * throws.
 */
#include "poster/config.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/dos/text_files.h"
#include "platform/program/dos_error.h"
#include "platform/program/standard_output.h"
#include "platform/text/text.h"
#include "poster/announce_rules.h"
#include "poster/log.h"
#include "poster/settings.h"
#include "poster/tickets.h"

namespace poster {

using platform::UpCaseStr;

// Views returned by AreaDescriptionOf point into this record, so they hold only until
// ReadConfiguration fills it again.
PosterSettingsRecord PosterSettings;
ExclusionListRecord ExclusionList;

namespace {

// An empty text counts as blank too, since the search then finds nothing either.
bool IsBlankText(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// An address line: empty (0/0, as always), or an address. Anything else
// would send the packet to a node nobody meant: the run ends before
// anything is written.
void ReadAddressLine(const Text<255>& line, std::string_view setting, platform::NodeAddress& address) {
    // The address keeps its default value here, because ReadConfiguration has just reset the whole
    // record.
    if (IsBlankText(line)) return;
    if (platform::ParseNodeAddress(line, address)) return;
    std::string said =
        "The " + std::string(setting) + " \"" + line.str() + "\" is no node address: [zone:]net/node[.point][@domain]";
    // The message goes out before the throw because the error is given only the setting's name,
    // not the text that was wrong.
    platform::WriteOutputLine(said);
    ReportError(said);
    platform::ThrowDosError(platform::InvalidData, "ReadConfiguration", setting);
}

// A missing nopost.ctl is no error and leaves the list empty. Lines beyond MaxExclusions are not
// read, and a blank line takes up a place like any other.
void ReadExclusionList(std::string_view configName) {
    ExclusionList.Count = 0;
    platform::TextReader file;
    file.SetRoutine("ReadExclusionList");
    if (OpenBesideConfiguration(configName, "nopost.ctl", file) != platform::DosOk) return;
    while (!file.Eof() && ExclusionList.Count < MaxExclusions) {
        Text<255> line;
        file.ReadLine(line);
        // A byte order mark can stand only at the start of the file, and the count is 0 only for
        // the first line, as every line read raises it.
        if (ExclusionList.Count == 0) line = WithoutByteOrderMark(line.view());
        ExclusionList.Entries[ExclusionList.Count++] = UpCaseStr(line);
    }
    file.Close();
}

// Splits the rest of an AREA line once more: "FILES New uploads" gives the tag FILES and the
// description "New uploads". A line without a tag is dropped. Repeated tags are all kept, and the
// lookup takes the first.
void KeepAreaDescription(std::string_view tagAndDescription) {
    SettingLine area = SplitSettingLine(tagAndDescription);
    if (area.Name.empty()) return;
    PosterSettings.AreaDescriptions.push_back({std::string(area.Name), std::string(area.Value)});
}

// A word a letter away from a setting's name is most likely that setting,
// which the run goes on without.
void WarnOfMisspelling(std::string_view configName, unsigned number, std::string_view word) {
    // A line without a first word has nothing to compare.
    if (word.empty()) return;
    std::string_view meant;
    if (DifferByOneLetter(word, "AREA")) meant = "AREA";
    for (const SettingRow& row : SettingRows())
        if (DifferByOneLetter(word, row.Name)) meant = row.Name;
    // A word that resembles no known name is passed over in silence. When several names are a
    // letter away, the last one found is the one suggested.
    if (meant.empty()) return;
    ShowAndLog(LogWarningMark, "Warning: " + std::string(configName) + " line " + std::to_string(number) +
                                   " is left alone: " + std::string(word) + " is no setting (" + std::string(meant) +
                                   "?)");
}

// The lines after the eleventh: the area descriptions; the settings are
// read before the run starts.
void ReadLinesAfterPositional(platform::TextReader& file, std::string_view configName) {
    // Counting starts after the positional lines, so the first line read here is number 12 and a
    // warning names the line as an editor shows it.
    for (unsigned number = PositionalLines + 1; !file.Eof(); ++number) {
        Text<255> text;
        file.ReadLine(text);
        SettingLine line = SplitSettingLine(text.view());
        if (SameWithoutCase(line.Name, "AREA")) KeepAreaDescription(line.Value);
        else if (FindSetting(line.Name) == nullptr) WarnOfMisspelling(configName, number, line.Name);
    }
}

}  // namespace

std::string_view AreaDescriptionOf(std::string_view tag) {
    for (const AreaDescriptionRecord& area : PosterSettings.AreaDescriptions)
        if (SameWithoutCase(area.Tag, tag)) return area.Description;
    return {};
}

// Any failure of the first try leads to the second. With the configuration "/etc/quillox.cfg",
// nopost.ctl is tried as named and then as "/etc/nopost.ctl"; the error returned is that of the
// last try.
int OpenBesideConfiguration(std::string_view configName, std::string_view fileName, platform::TextReader& file) {
    // Noted as the run's own, never a received file.
    int error = file.Open(fileName);
    if (error == platform::DosOk) {
        platform::NoteOwnFile(fileName);
        return error;
    }
    std::string_view directory, name;
    platform::SplitDosName(configName, directory, name);
    // Without a directory in the configuration's name, the second try would be the same file
    // again.
    if (directory.empty()) return error;
    std::string beside = std::string(directory) + std::string(fileName);
    error = file.Open(beside);
    if (error == platform::DosOk) platform::NoteOwnFile(beside);
    return error;
}

int ReadConfiguration(std::string_view configName) {
    platform::WriteOutputLine("Reading configuration file");
    platform::TextReader file;
    file.SetRoutine("ReadConfiguration");
    int opened = file.Open(configName);
    if (opened == platform::DosOk) platform::NoteOwnFile(configName);
    if (int error = opened; error != platform::DosOk) {
        platform::WriteOutputLine();
        std::string message = "The configuration file ";
        message += configName;
        message += " was not found";
        platform::WriteOutputLine(message);
        platform::WriteOutputLine();
        // Not found (a FIFO or a device counts as that), or not readable:
        // the exit code says which, for a mailer's or cron's log.
        return error == platform::AccessDenied ? error : platform::FileNotFound;
    }
    PosterSettingsRecord& s = PosterSettings;
    // Starting from a fresh record matters most for the area descriptions, which are appended and
    // would otherwise pile up over repeated reads.
    s = PosterSettingsRecord{};
    // The order of these eleven reads is the file's format; moving one shifts the meaning of the
    // lines after it.
    file.ReadLine(s.InboundDir);
    file.ReadLine(s.TicDir);
    file.ReadLine(s.BoardName);
    file.ReadLine(s.OriginAddress);
    file.ReadLine(s.DestAddress);
    file.ReadLine(s.EchoArea);
    file.ReadLine(s.FromName);
    file.ReadLine(s.OriginLine);
    file.ReadLine(s.Comment1);
    file.ReadLine(s.Comment2);
    Text<255> resetDate;
    file.ReadLine(resetDate);
    ReadLinesAfterPositional(file, configName);
    file.Close();

    ReadAddressLine(s.OriginAddress, "origin address (line 4)", s.Origin);
    ReadAddressLine(s.DestAddress, "destination address (line 5)", s.Destination);
    s.EchoArea = UpCaseStr(s.EchoArea);
    // The whole line must be the word, in any case: "ResetDate" counts, "RESETDATE yes" does not.
    s.ResetDate = UpCaseStr(resetDate) == std::string_view("RESETDATE");

    AreaCount = 0;
    FileCount = 0;
    TicketsRead.clear();
    ReadExclusionList(configName);
    ReadAnnounceRules(configName);
    return platform::DosOk;
}

std::string AddressText(const platform::NodeAddress& address) {
    // Without a zone the formatted text begins with "0:", so "0:123/4" is cut to "123/4".
    std::string text = platform::FormatNodeAddress(address);
    // No zone: the address as it was given, without the 0 of a zone.
    if (!address.HasZone()) text = text.substr(text.find(':') + 1);
    if (!address.Domain.empty()) text += "@" + address.Domain;
    return text;
}

// The exclusion list is asked before the announce rules, so an area excluded by both is reported
// with its nopost.ctl entry.
std::string WhyExcluded(std::string_view areaName) {
    for (std::size_t i = 0; i < ExclusionList.Count; ++i)
        if (AreaMaskMatches(ExclusionList.Entries[i], areaName, true))
            return "nopost.ctl excludes it (" + ExclusionList.Entries[i].str() + ")";
    if (AnnounceTarget(areaName) == NotAnnouncedTarget) return "its announce.ctl rule is -";
    return {};
}

// Rests on WhyExcluded giving a text that is not empty for every exclusion.
bool IsExcluded(std::string_view areaName) { return !WhyExcluded(areaName).empty(); }

}  // namespace poster
