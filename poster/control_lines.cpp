#include "poster/control_lines.h"

#include "platform/dos_error.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/standard_output.h"
#include "poster/announce_rules.h"
#include "poster/config.h"
#include "poster/dry_run.h"

#include <cstdio>

namespace poster {

bool WriteControlLines = false;

namespace {

platform::SequenceFile Serials;
std::string SequenceName;
std::uint32_t NextSerial = 0;

void RequireZone(std::uint16_t zone, std::string_view setting, const Text<255>& address) {
    if (zone != 0) return;
    platform::WriteOutputLine("The " + std::string(setting) + " \"" + address.str() +
                        "\" has no zone: a MSGID needs the whole address, zone:net/node");
    platform::ThrowDosError(platform::InvalidData, "PrepareControlLines", setting);
}

bool IsNetmail() { return MessageIsNetmail(); }

std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// hhmm, with a minus sign west of UTC and none east.
std::string UtcOffsetText(int minutes) {
    std::string sign = minutes < 0 ? "-" : "";
    if (minutes < 0) minutes = -minutes;
    char text[8];
    std::snprintf(text, sizeof text, "%02d%02d", minutes / 60 % 100, minutes % 60);
    return sign + text;
}

std::string ControlLine(const std::string& text) { return "\x01" + text + "\r\n"; }

}  // namespace

std::string FullAddress(std::uint16_t zone, std::uint16_t net, std::uint16_t node) {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

void PrepareControlLines(std::string_view configName) {
    const PosterSettings_t& s = PosterSettings;
    RequireZone(s.OrigZone, "origin address (line 4)", s.OriginAddress);
    RequireZone(s.DestZone, "destination address (line 5)", s.DestAddress);
    std::string_view directory, name;
    platform::SplitDosName(configName, directory, name);
    SequenceName = std::string(directory) + "quillox.seq";
    if (DryRun) return;
    if (int error = Serials.OpenLocked(SequenceName); error != platform::DosOk)
        platform::ThrowDosError(error, "PrepareControlLines", SequenceName);
}

void ReserveSerials(std::size_t count) {
    if (DryRun) {
        NextSerial = DryRunFirstSerial(SequenceName);
        return;
    }
    std::uint32_t stored = 0;
    bool damaged = false;
    bool known = Serials.Read(stored, damaged);
    if (damaged) platform::WriteOutputLine("The sequence file " + SequenceName + " was damaged; it is written anew");
    // Never below the clock, so a lost file cannot bring old serials back.
    std::uint32_t now = platform::SecondsSince1970();
    NextSerial = known && stored + 1 > now ? stored + 1 : now;
    std::uint32_t last = NextSerial + static_cast<std::uint32_t>(count == 0 ? 0 : count - 1);
    if (int error = Serials.Write(last); error != platform::DosOk)
        platform::ThrowDosError(error, "ReserveSerials", SequenceName);
    Serials.Close();
}

std::string ControlLines(const platform::DosDate& date, const platform::DosTime& time) {
    const PosterSettings_t& s = PosterSettings;
    std::string origin = FullAddress(s.OrigZone, s.OrigNet, s.OrigNode);
    std::string lines;
    if (IsNetmail()) lines += ControlLine("INTL " + FullAddress(s.DestZone, s.DestNet, s.DestNode) + " " + origin);
    lines += ControlLine("MSGID: " + origin + " " + Hex8(NextSerial++));
    lines += ControlLine("PID: Quillox 1.3");
    lines += ControlLine("TZUTC: " + UtcOffsetText(platform::UtcOffsetMinutes(date, time)));
    lines += ControlLine("CHRS: CP437 2");
    return lines;
}

std::size_t ControlLinesSize() {
    // The lines of any date, and one more for a minus sign in TZUTC.
    platform::DosDate date{2000, 1, 1, 6};
    platform::DosTime time{0, 0, 0, 0};
    std::uint32_t serial = NextSerial;
    std::size_t size = ControlLines(date, time).size();
    NextSerial = serial;
    return size + 1;
}

}  // namespace poster
