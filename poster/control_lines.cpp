#include "poster/control_lines.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/entries.h"
#include "platform/dos/lock_files.h"
#include "platform/dos/state_files.h"
#include "platform/dos/text_files.h"
#include "platform/program/dos_error.h"
#include "platform/program/standard_output.h"
#include "platform/text/number_text.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/config.h"
#include "poster/log.h"
#include "poster/serials.h"

#include <cstdio>
#include <optional>

namespace poster {

namespace {

// The sequence file of a user alone, and one that a node's group shares.
constexpr unsigned OwnSequenceMode = 0600;
constexpr unsigned SharedSequenceMode = 0660;

platform::SequenceFile Serials;
std::string SequenceName;
// quillox.seq beside the configuration, where serials were once kept: its
// serial is a floor for every run, but it is not written any more.
std::string FloorName;
// The lane of this run's serials: the shared file's, or the user's own.
std::uint32_t Lane = SharedLane;
std::uint32_t NextSerial = 0;
// The floor of every user who posts into the inbound (line 1): the hidden
// file beside the packets, which all of them may write, whoever they are
// and whichever sequence files they keep. Its serial is the last that any
// of them took, so a run above it repeats none of theirs, in any lane.
constexpr std::string_view NodeFloorName = ".quillox.seq";
platform::SequenceFile NodeFloor;
bool UseNodeFloor = false;

void RequireZone(const platform::NodeAddress& address, std::string_view setting, const Text<255>& text) {
    if (address.HasZone()) return;
    std::string said = "The " + std::string(setting) + " \"" + text.str() +
                       "\" has no zone: a MSGID needs the whole address, zone:net/node";
    platform::WriteOutputLine(said);
    ReportError(said);
    platform::ThrowDosError(platform::InvalidData, "PrepareControlLines", setting);
}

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

// zone:net/node of an address, without its point (INTL).
std::string NodeOf(const platform::NodeAddress& address) {
    platform::NodeAddress node = address;
    node.Point = 0;
    return platform::FormatNodeAddress(node);
}

using platform::StoredSerial;

// The serial a file of serials holds, read as a text file, without a lock.
StoredSerial ReadStoredSerial(const std::string& fileName, std::uint32_t& serial) {
    platform::TextReader file;
    file.SetRoutine("ReserveSerials");
    if (file.Open(fileName) != platform::DosOk) return StoredSerial::None;
    Text<16> line;
    file.ReadLine(line);
    file.Close();
    return platform::SerialFromFileText(line.view(), serial);
}

// The serial stored in the old file beside the configuration, when there
// is one that reads as a serial.
bool ReadSerialFloor(std::uint32_t& floor) {
    if (FloorName.empty()) return false;
    StoredSerial stored = ReadStoredSerial(FloorName, floor);
    if (stored == StoredSerial::Damaged)
        platform::WriteOutputLine("The old sequence file " + FloorName + " holds no serial; it is left out");
    return stored == StoredSerial::Known;
}

// A dry run makes nothing, but ends where a real run would end on the
// sequence file.
void CheckSequenceFile(bool directoryMayBeMade) {
    if (int error = platform::CheckFileOnce(SequenceName, directoryMayBeMade); error != platform::DosOk)
        platform::ThrowDosError(error, "PrepareControlLines", SequenceName);
}

// Where the serials are kept: the file of --sequence, else the user's
// state directory, else (no such directory) beside the configuration.
void ChooseSequenceFile(std::string_view configName, const PosterOptions& options) {
    std::string_view directory, name;
    platform::SplitDosName(configName, directory, name);
    std::string besideConfiguration = std::string(directory) + "quillox.seq";
    unsigned mode = SharedSequenceMode;
    SequenceName = options.SequenceFile;
    Lane = SequenceName.empty() ? UserLane(platform::RunningUserId()) : SharedLane;
    if (SequenceName.empty()) {
        // A dry run finds the directory a real run would make, and makes
        // nothing.
        std::string state = platform::UserStateDirectory("quillox", !options.DryRun);
        mode = OwnSequenceMode;
        if (state.empty()) {
            SequenceName = besideConfiguration;
            FloorName.clear();
            platform::WriteOutputLine(
                "No state directory ($XDG_STATE_HOME or $HOME) for the MSGID serials: "
                "they are kept in " +
                besideConfiguration);
            if (options.DryRun) CheckSequenceFile(false);
            return;
        }
        SequenceName = state + "quillox.seq";
    }
    FloorName = besideConfiguration;
    if (options.DryRun) return CheckSequenceFile(options.SequenceFile.empty());
    if (int error = platform::MakeFileOnce(SequenceName, mode); error != platform::DosOk)
        platform::ThrowDosError(error, "PrepareControlLines", SequenceName);
    platform::NoteOwnFile(SequenceName);
    if (!FloorName.empty()) platform::NoteOwnFile(FloorName);
}

std::string NodeFloorPlace() { return PosterSettings.InboundDir.str() + std::string(NodeFloorName); }

[[noreturn]] void NotRun(const std::string& problem, int error, const std::string& place) {
    if (!problem.empty()) platform::WriteOutputLine("Not run: " + problem);
    platform::ThrowDosError(error, "PrepareControlLines", place);
}

// The node's floor, taken after the user's own file (always in that order,
// so that no two runs wait on each other). A file there that is refused
// ends the run, as the user's own does: going on would hide it, and give
// up the floor for every user of the node until someone looks; the screen
// says what to remove. A file this user may not write (kept by a user
// whose group it does not share) is done without: the serials stay in the
// run's own lane, and the screen says so once. A dry run judges it so too.
void PrepareNodeFloor(const PosterOptions& options) {
    const std::string inbound = PosterSettings.InboundDir.str();
    UseNodeFloor = false;
    // --sequence naming that very file: it is the floor already.
    if (platform::IsSharedSequenceFile(SequenceName, inbound, NodeFloorName)) return;
    std::string problem;
    switch (platform::JudgeSharedSequenceFile(inbound, NodeFloorName, problem)) {
    case platform::StateFileVerdict::Refused: NotRun(problem, platform::AccessDenied, NodeFloorPlace());
    case platform::StateFileVerdict::Unwritable:
        ShowAndLog(LogWarningMark, "The MSGID serials are kept without the node-wide floor: " + problem);
        return;
    case platform::StateFileVerdict::Usable: break;
    }
    UseNodeFloor = true;
    if (options.DryRun) return;
    if (int error = NodeFloor.OpenShared(inbound, NodeFloorName, &Serials); error != platform::DosOk)
        NotRun(NodeFloor.LockProblem(), error, NodeFloorPlace());
    platform::NoteOwnFile(NodeFloorPlace());
}

// The serial above which this run takes its own: the larger of the node's
// floor and what it read from its own files (above).
void RaiseToNodeFloor(std::optional<std::uint32_t>& above, const PosterOptions& options) {
    if (!UseNodeFloor) return;
    std::uint32_t floor = 0;
    StoredSerial stored = StoredSerial::None;
    if (options.DryRun) {
        stored = platform::PeekSharedSequenceFile(PosterSettings.InboundDir.str(), NodeFloorName, floor);
    } else {
        bool damaged = false;
        stored = NodeFloor.Read(floor, damaged) ? StoredSerial::Known
                 : damaged                      ? StoredSerial::Damaged
                                                : StoredSerial::None;
    }
    if (stored == StoredSerial::Damaged)
        platform::WriteOutputLine("The sequence file " + NodeFloorPlace() + " was damaged; it is written anew");
    if (stored == StoredSerial::Known && (!above || floor > *above)) above = floor;
}

}  // namespace

void PrepareControlLines(std::string_view configName, const PosterOptions& options) {
    const PosterSettingsRecord& s = PosterSettings;
    RequireZone(s.Origin, "origin address (line 4)", s.OriginAddress);
    RequireZone(s.Destination, "destination address (line 5)", s.DestAddress);
    ChooseSequenceFile(configName, options);
    // A dry run neither makes, locks nor changes the sequence files.
    if (!options.DryRun) {
        if (int error = Serials.OpenLocked(SequenceName); error != platform::DosOk)
            NotRun(Serials.LockProblem(), error, SequenceName);
    }
    PrepareNodeFloor(options);
}

void ReserveSerials(std::size_t count, const PosterOptions& options) {
    std::uint32_t stored = 0;
    bool damaged = false;
    // A dry run reads the file as it stands, to show the serials a real
    // run would take now.
    bool known = false;
    if (options.DryRun) {
        StoredSerial read = ReadStoredSerial(SequenceName, stored);
        known = read == StoredSerial::Known;
        damaged = read == StoredSerial::Damaged;
    } else {
        known = Serials.Read(stored, damaged);
    }
    if (damaged) platform::WriteOutputLine("The sequence file " + SequenceName + " was damaged; it is written anew");
    // Never below the clock, so a lost file cannot bring old serials back.
    // The old file of a configuration is a floor while the sequence file
    // holds no serial: once the serials are kept there they have passed it
    // (and after a wrap it would bring used serials back).
    std::uint32_t floor = 0;
    std::optional<std::uint32_t> above;
    if (known) above = stored;
    else if (ReadSerialFloor(floor)) above = floor;
    RaiseToNodeFloor(above, options);
    SerialRun run = TakeSerials(above, platform::SecondsSince1970(), Lane, count);
    if (run.restarted)
        platform::WriteOutputLine("The MSGID serials reached FFFFFFFF: they start again at " + Hex8(run.first));
    NextSerial = run.first;
    if (options.DryRun) return;
    if (int error = Serials.Write(run.last); error != platform::DosOk)
        platform::ThrowDosError(error, "ReserveSerials", SequenceName);
    if (UseNodeFloor) {
        if (int error = NodeFloor.Write(run.last); error != platform::DosOk)
            platform::ThrowDosError(error, "ReserveSerials", NodeFloorPlace());
    }
    NodeFloor.Close();
    Serials.Close();
}

std::string AddressingLines(const AnnounceRule& rule, bool withControlLines) {
    if (!IsNetmail(rule.Target)) return {};
    const platform::NodeAddress& from = PosterSettings.Origin;
    const platform::NodeAddress to = DestinationOf(rule);
    // Without INTL a tosser routes a netmail to another zone as if it were
    // in its own (a zone left out is the tosser's own).
    bool interzone = from.HasZone() && to.HasZone() && from.Zone != to.Zone;
    std::string lines;
    if (withControlLines || interzone) lines += ControlLine("INTL " + NodeOf(to) + " " + NodeOf(from));
    // Without TOPT a point's netmail goes to its boss.
    if (from.IsPoint()) lines += ControlLine("FMPT " + std::to_string(from.Point));
    if (to.IsPoint()) lines += ControlLine("TOPT " + std::to_string(to.Point));
    return lines;
}

std::string ControlLines(const AnnounceRule& rule, const platform::DosDate& date, const platform::DosTime& time,
                         platform::CodePage page) {
    const PosterSettingsRecord& s = PosterSettings;
    std::string lines = AddressingLines(rule, true);
    // The whole address, point and domain included (the zone is there).
    lines += ControlLine("MSGID: " + AddressText(s.Origin) + " " + Hex8(NextSerial));
    NextSerial += SerialLanes;
    lines += ControlLine("PID: Quillox " QUILLOX_VERSION);
    lines += ControlLine("TZUTC: " + UtcOffsetText(platform::UtcOffsetMinutes(date, time)));
    lines += ControlLine("CHRS: " + ChrsValue(page));
    return lines;
}

std::size_t ControlLinesSize(const AnnounceRule& rule, platform::CodePage page) {
    // The lines of any date, and one more for a minus sign in TZUTC.
    platform::DosDate date{2000, 1, 1, 6};
    platform::DosTime time{0, 0, 0, 0};
    std::uint32_t serial = NextSerial;
    std::size_t size = ControlLines(rule, date, time, page).size();
    NextSerial = serial;
    return size + 1;
}

}  // namespace poster
