#include "poster/config.h"

#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/number_text.h"
#include "platform/standard_output.h"
#include "poster/announce_rules.h"
#include "poster/tickets.h"

namespace poster {

using platform::UpCaseStr;

PosterSettings_t PosterSettings;
ExclusionList_t ExclusionList;

namespace {

// The poster keeps the low 16 bits; a text that is no number counts as 0.
std::uint16_t NumberOrZero(std::string_view text) {
    std::int32_t value = 0;
    if (!platform::NumberFromText(text, value)) return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

void ReadExclusionList(std::string_view configName) {
    ExclusionList.Count = 0;
    platform::TextReader file;
    file.SetRoutine("ReadExclusionList");
    if (OpenBesideConfiguration(configName, "nopost.ctl", file) != platform::DosOk) return;
    while (!file.Eof() && ExclusionList.Count < MaxExclusions) {
        Text<255> line;
        file.ReadLine(line);
        ExclusionList.Entries[ExclusionList.Count++] = UpCaseStr(line);
    }
    file.Close();
}

}  // namespace

int OpenBesideConfiguration(std::string_view configName, std::string_view fileName, platform::TextReader& file) {
    int error = file.Open(fileName);
    if (error == platform::DosOk) return error;
    std::string_view directory, name;
    platform::SplitDosName(configName, directory, name);
    if (directory.empty()) return error;
    return file.Open(std::string(directory) + std::string(fileName));
}

int ReadConfiguration(std::string_view configName) {
    platform::WriteOutputLine("Reading configuration file");
    platform::TextReader file;
    file.SetRoutine("ReadConfiguration");
    if (int error = file.Open(configName); error != platform::DosOk) {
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
    PosterSettings_t& s = PosterSettings;
    s = PosterSettings_t{};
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
    file.Close();

    NodeNumbers origin = ParseNodeAddress(s.OriginAddress);
    s.OrigNet = origin.Net;
    s.OrigNode = origin.Node;
    NodeNumbers destination = ParseNodeAddress(s.DestAddress);
    s.DestNet = destination.Net;
    s.DestNode = destination.Node;
    s.OrigZone = ParseZone(s.OriginAddress);
    s.DestZone = ParseZone(s.DestAddress);
    s.EchoArea = UpCaseStr(s.EchoArea);
    s.ResetDate = UpCaseStr(resetDate) == std::string_view("RESETDATE");

    AreaCount = 0;
    FileCount = 0;
    TicketsRead.clear();
    ReadExclusionList(configName);
    ReadAnnounceRules(configName);
    return platform::DosOk;
}

NodeNumbers ParseNodeAddress(std::string_view address) {
    std::size_t colon = address.find(':');
    if (colon != std::string_view::npos) address.remove_prefix(colon + 1);
    std::size_t slash = address.find('/');
    std::string_view net = slash == std::string_view::npos ? std::string_view() : address.substr(0, slash);
    if (slash != std::string_view::npos) address.remove_prefix(slash + 1);
    std::string_view node = address;
    return NodeNumbers{NumberOrZero(net.substr(0, 6)), NumberOrZero(node.substr(0, 6))};
}

std::uint16_t ParseZone(std::string_view address) {
    std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) return 0;
    return NumberOrZero(address.substr(0, colon));
}

bool IsExcluded(std::string_view areaName) {
    for (std::size_t i = 0; i < ExclusionList.Count; ++i)
        if (AreaMaskMatches(ExclusionList.Entries[i], areaName)) return true;
    return AnnounceTarget(areaName) == NotAnnouncedTarget;
}

}  // namespace poster
