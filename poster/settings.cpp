#include "poster/settings.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/state_files.h"
#include "platform/dos/text_files.h"
#include "platform/program/dos_error.h"
#include "platform/text/code_pages.h"
#include "platform/text/text.h"
#include "poster/announce_rules.h"
#include "poster/log.h"

#include <utility>

namespace poster {

namespace {

// The readers a row names: a flag turned on or off, a text or a path kept.
template <auto Flag, bool Value>
bool TurnFlag(const SettingValue&, PosterOptions& options, std::string&) {
    options.*Flag = Value;
    return true;
}

template <auto Flag, bool Value>
void SetFlag(PosterOptions& options) {
    options.*Flag = Value;
}

bool IsAbsoluteDosName(std::string_view name) {
    return (!name.empty() && platform::IsSeparator(name[0])) || (name.size() >= 2 && name[1] == ':');
}

// A relative path is taken from the configuration's directory: a mailer
// starts the poster in "/", with the configuration named by its full path.
template <auto Field>
bool KeepPath(const SettingValue& value, PosterOptions& options, std::string&) {
    options.*Field = IsAbsoluteDosName(value.Text) ? std::string(value.Text)
                                                   : std::string(value.ConfigDirectory) + std::string(value.Text);
    return true;
}

bool ReadSplit(const SettingValue& value, PosterOptions& options, std::string& problem) {
    return ReadSplitSize(value.Text, options.SplitBytes, problem);
}

bool ReadCharset(const SettingValue& value, PosterOptions& options, std::string& problem) {
    platform::CodePage page{};
    if (!platform::CodePageNamed(value.Text, page)) {
        problem = "takes " + platform::CodePageNames() + ", not " + std::string(value.Text);
        return false;
    }
    options.Charset = page;
    return true;
}

using O = PosterOptions;

// The settings. A row is all a new setting needs: its option reads the
// same member of PosterOptions.
const SettingRow Rows[] = {
    {"Kludges", "", false, "--no-kludges", TurnFlag<&O::WriteControlLines, true>,
     SetFlag<&O::WriteControlLines, false>},
    {"Split", "a size in kilobytes", false, "", ReadSplit, nullptr},
    {"Log", "a file", true, "", KeepPath<&O::LogName>, nullptr},
    {"Quiet", "", false, "--no-quiet", TurnFlag<&O::Quiet, true>, SetFlag<&O::Quiet, false>},
    {"Done", "a directory", true, "", KeepPath<&O::DoneDirectory>, nullptr},
    {"Bad", "a directory", true, "", KeepPath<&O::BadDirectory>, nullptr},
    {"Remove", "", true, "--no-remove", TurnFlag<&O::RemoveLinkedPairs, true>, SetFlag<&O::RemoveLinkedPairs, false>},
    {"Links", "a file", true, "", KeepPath<&O::LinksFileName>, nullptr},
    {"Sequence", "a file", true, "", KeepPath<&O::SequenceFile>, nullptr},
    {"Positional", "", false, "--keywords", TurnFlag<&O::ReadByKeyword, false>, SetFlag<&O::ReadByKeyword, true>},
    {"Charset", "a name", false, "", ReadCharset, nullptr},
    {"Diz", "", false, "--no-diz", TurnFlag<&O::DescriptionFromDiz, true>, SetFlag<&O::DescriptionFromDiz, false>},
    {"Template", "a file", false, "", KeepPath<&O::TemplateFileName>, nullptr},
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Ends the reading: the file and line named on standard error (the log is
// not open yet).
int SettingError(int error, std::string_view text) {
    ReportError(text);
    return error;
}

// The value checked against what the row takes, then read.
bool ReadValue(const SettingRow& row, const SettingValue& value, PosterOptions& options, std::string& problem) {
    if (row.Value.empty() && !value.Text.empty()) {
        problem = std::string(row.Name) + " takes no value, not " + std::string(value.Text);
        return false;
    }
    if (!row.Value.empty() && value.Text.empty()) {
        problem = std::string(row.Name) + " needs " + std::string(row.Value);
        return false;
    }
    if (row.Read(value, options, problem)) return true;
    problem = std::string(row.Name) + " " + problem;
    return false;
}

}  // namespace

std::span<const SettingRow> SettingRows() { return Rows; }

const SettingRow* FindSetting(std::string_view name) {
    for (const SettingRow& row : Rows)
        if (SameWithoutCase(row.Name, name)) return &row;
    return nullptr;
}

const SettingRow* SettingTurnedOffBy(std::string_view option) {
    for (const SettingRow& row : Rows)
        if (!row.OffOption.empty() && row.OffOption == option) return &row;
    return nullptr;
}

SettingLine SplitSettingLine(std::string_view line) {
    for (std::size_t at = 1; at < line.size(); ++at)
        if (line[at] == ';' && IsBlank(line[at - 1])) {
            line = line.substr(0, at);
            break;
        }
    line = Trimmed(line);
    // A line that begins with ";" is a comment too: a setting put out of use.
    if (line.starts_with(';')) return {};
    std::size_t blank = 0;
    while (blank < line.size() && !IsBlank(line[blank])) ++blank;
    return {line.substr(0, blank), Trimmed(line.substr(blank))};
}

bool ReadSplitSize(std::string_view value, std::size_t& bytes, std::string& problem) {
    unsigned number = 0;
    bool digits =
        !value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) number = static_cast<unsigned>(std::stoul(std::string(value)));
    if (!digits || number < MinSplitKilobytes || number > MaxSplitKilobytes) {
        problem = "takes " + std::to_string(MinSplitKilobytes) + " to " + std::to_string(MaxSplitKilobytes) +
                  " (kilobytes), not " + std::string(value);
        return false;
    }
    bytes = number * 1024u;
    return true;
}

bool DifferByOneLetter(std::string_view a, std::string_view b) {
    if (a.size() > b.size()) std::swap(a, b);
    if (b.size() - a.size() > 1) return false;
    std::size_t i = 0;
    while (i < a.size() && platform::AsciiUpper(a[i]) == platform::AsciiUpper(b[i])) ++i;
    // Alike up to the end of the shorter: one letter added at the end, or
    // the same word.
    if (i == a.size()) return a.size() != b.size();
    // Past the first difference: one letter changed, or one added.
    std::size_t changed = a.size() == b.size() ? 1 : 0;
    return SameWithoutCase(a.substr(i + changed), b.substr(i + 1));
}

int ReadSettings(std::string_view configName, PosterOptions& options) {
    platform::TextReader file;
    file.SetRoutine("ReadSettings");
    if (file.Open(configName) != platform::DosOk) return platform::DosOk;
    std::string_view directory, name;
    platform::SplitDosName(configName, directory, name);
    std::string said = "the configuration " + std::string(configName);
    bool trusted = false;
    for (unsigned number = 1; !file.Eof(); ++number) {
        platform::Text<255> text;
        file.ReadLine(text);
        if (number <= PositionalLines) continue;
        SettingLine line = SplitSettingLine(text.view());
        const SettingRow* row = FindSetting(line.Name);
        if (row == nullptr) continue;
        // Whoever may write the file must not choose whom it trusts.
        std::string problem;
        if (row->CarriesTrust && !trusted) {
            if (int error = platform::CheckTrustedFile(file, configName, problem))
                return SettingError(
                    error, said + " is not trusted for the setting " + std::string(row->Name) + ": " + problem);
            trusted = true;
        }
        if (!ReadValue(*row, {line.Value, directory}, options, problem))
            return SettingError(platform::InvalidData,
                                said + " line " + std::to_string(number) + " is a bad setting: " + problem);
    }
    file.Close();
    return platform::DosOk;
}

}  // namespace poster
