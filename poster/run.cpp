#include "poster/run.h"

#include "platform/dos/byte_files.h"
#include "platform/dos/directory_search.h"
#include "platform/dos/entries.h"
#include "platform/dos/host_files.h"
#include "platform/program/exit_cleanup.h"
#include "platform/program/standard_output.h"
#include "platform/text/box_chars.h"
#include "poster/announcements.h"
#include "poster/config.h"
#include "poster/control_lines.h"
#include "poster/done_moves.h"
#include "poster/done_remove.h"
#include "poster/dry_run.h"
#include "poster/links.h"
#include "poster/log.h"
#include "poster/packet.h"
#include "poster/tickets.h"

#include <algorithm>
#include <string>
#include <vector>

namespace poster {

platform::Text<12> PacketName;

namespace {

// The banner's rule between two double-line characters.
std::string BannerRule(unsigned char left, unsigned char right) {
    using namespace platform;
    return BoxRun(left) + BoxRun(DoubleHorizontal, 48) + BoxRun(right);
}

// A banner line: 48 characters between the double verticals.
std::string BannerLine(const std::string& text) {
    return platform::BoxRun(platform::DoubleVertical) + text + platform::BoxRun(platform::DoubleVertical);
}

void WriteBanner() {
    using namespace platform;
    WriteOutputLine();
    WriteOutputLine();
    WriteOutputLine(BannerRule(DoubleTopLeft, DoubleTopRight));
    WriteOutputLine(
        BannerLine(std::string(12, ' ') + "Q U I L L O X" + std::string(3, ' ') + "V 1 . 3" + std::string(13, ' ')));
    WriteOutputLine(BannerRule(DoubleTeeRight, DoubleTeeLeft));
    WriteOutputLine(BannerLine("   Post information from your Tick file area    "));
    WriteOutputLine(BannerRule(DoubleTeeRight, DoubleTeeLeft));
    WriteOutputLine(BannerLine("   Announces new files to your message tosser   "));
    WriteOutputLine(BannerRule(DoubleBottomLeft, DoubleBottomRight));
    WriteOutputLine();
}

std::string PacketPath() { return PosterSettings.InboundDir.str() + PacketName.str(); }

// The uniqueness step: the next eighth character; the names of the minute
// used up end the run, reported at routine.
void StepPacketName(std::string_view routine) {
    char next = NextNameCharacter(static_cast<char>(PacketName[7]));
    if (next == 0) platform::ThrowDosError(platform::FileExistsError, routine, PacketPath());
    PacketName[7] = static_cast<unsigned char>(next);
}

// While the name is taken, the next one. Any entry takes it, a link or a
// FIFO too: nothing at the name is opened.
void TakeFreePacketName() {
    while (platform::EntryExists(PacketPath())) StepPacketName("MakePacketName");
}

// Reads every ticket; the exit code of the run so far: 0, or the DOS error
// of a ticket directory that is missing (3) or may not be searched (5), so
// that a run under a mailer or cron that could read nothing says so.
int ScanTickets(const PosterOptions& options) {
    platform::DirectorySearch search;
    platform::SearchRec ticket;
    HoldTicketDirectory();
    if (int error = SearchTicketDirectory(search, "*.tic", ticket); error != platform::DosOk) {
        platform::WriteOutputLine();
        platform::WriteOutputLine();
        platform::WriteOutputLine("No Tic files were found in directory :  " + PosterSettings.TicDir.str());
        platform::WriteOutputLine();
        Log(LogProgressMark, "No Tic files were found in directory " + PosterSettings.TicDir.str());
        if (error != platform::PathNotFound && error != platform::AccessDenied) return 0;
        ReportError("The ticket directory " + PosterSettings.TicDir.str() + " cannot be searched (DOS error " +
                    std::to_string(error) + ")");
        return error;
    }
    do {
        ReadTicket(ticket.name, options);
    } while (search.FindNext(ticket) == platform::DosOk);
    return 0;
}

}  // namespace

char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

char NextNameCharacter(char c) {
    if (c == '9') return 'A';
    if (c >= 'Z') return 0;
    return static_cast<char>(c + 1);
}

platform::Text<12> BasePacketName(const platform::DosDate& date, const platform::DosTime& time) {
    platform::Text<12> name;
    name.append(HexDigit(date.day % 16));
    name.append(HexDigit(date.month % 16));
    name.append(HexDigit((date.year / 256) / 16));
    name.append(HexDigit(date.year % 16));
    name.append(HexDigit((time.hour / 256) / 16));
    name.append(HexDigit(time.hour % 16));
    name.append(HexDigit((time.minute / 256) / 16));
    name.append(HexDigit(time.minute % 16));
    name.append(".pkt");
    return name;
}

void MakePacketName() {
    platform::DosDate date = platform::GetDate();
    platform::DosTime time = platform::GetTime();
    PacketName = BasePacketName(date, time);
    TakeFreePacketName();
}

void ClosePacket() {
    PacketFile.SetRoutine("ClosePacket");
    PacketFile.Close();
}

void NamePacket(const std::function<void()>& linked) {
    for (;;) {
        int error = PacketFile.CommitAs(PacketPath(), linked);
        if (error == platform::DosOk) {
            LogPacketNamed(PacketName.view());
            return;
        }
        if (error != platform::FileExistsError) platform::ThrowDosError(error, "NamePacket", PacketPath());
        // Another packet took the name while this one was written.
        StepPacketName("NamePacket");
        TakeFreePacketName();
    }
}

namespace {

// What the run owes the --done directory: every ticket it is done with,
// announced or of an excluded area, with its received file. A ticket that
// waits or did not fit stays. The refused tickets and those skipped for
// good are owed the bad directory, in bad.
std::vector<OwedMove> MovesOwed(std::vector<OwedMove>& bad) {
    std::vector<OwedMove> moves;
    for (const TicketRecord& ticket : TicketsRead) {
        OwedMove move{ticket.TicketName, ticket.TicketId, ticket.ReceivedName, ticket.ReceivedId};
        if (ticket.Fate == TicketFate::Refused || ticket.Fate == TicketFate::Unusable) bad.push_back(move);
        if (ticket.Fate == TicketFate::Filed) moves.push_back(move);
    }
    // A file that several tickets name is the one the last of them found
    // (each lookup may re-date it).
    for (OwedMove& move : moves)
        for (const OwedMove& later : moves)
            if (!move.FileName.empty() && later.FileName == move.FileName) move.File = later.File;
    return moves;
}

// The moves of the run, those it finished for a stopped one included.
void ShowFigures(const MoveFigures& figures, const PosterOptions& options) {
    ShowAndLog(LogDoneMark, "Moved to " + options.DoneDirectory + ": " + std::to_string(figures.ticketsMoved) +
                                " ticket(s), " + std::to_string(figures.filesMoved) + " received file(s)");
    if (options.RemoveLinkedPairs || figures.ticketsRemoved != 0 || figures.filesRemoved != 0)
        ShowAndLog(LogDoneMark, "Removed from " + PosterSettings.TicDir.str() + ": " +
                                    std::to_string(figures.ticketsRemoved) + " ticket(s), " +
                                    std::to_string(figures.filesRemoved) + " received file(s)");
}

void WriteCompletion() {
    platform::WriteOutputLine();
    platform::WriteOutputLine();
    platform::WriteOutputLine("Quillox Version 1.3 has now completed");
    platform::WriteOutputLine();
}

}  // namespace

void ResetPosterState() {
    PosterSettings = PosterSettingsRecord{};
    ExclusionList.Count = 0;
    AreaTable.fill({});
    AreaCount = 0;
    FileCount = 0;
    TicketsRead.clear();
    ReleaseTicketDirectory();
    PacketName.clear();
    if (PacketFile.IsOpen()) PacketFile.Discard();
}

int RunPoster(const PosterOptions& options, std::string_view configName) {
    Text<255> name = configName.empty() ? std::string_view("quillox.cfg") : configName;
    // Where the tickets go must be there before anything is done.
    if (!options.DoneDirectory.empty()) {
        CheckDoneDirectory(options.DoneDirectory, {});
        CheckBadDirectory(options, {});
    }
    WriteBanner();
    if (int error = ReadConfiguration(name); error != platform::DosOk) {
        ReportError("The configuration file " + name.str() + " cannot be read (DOS error " + std::to_string(error) +
                    ")");
        return error;
    }
    if (options.WriteControlLines) PrepareControlLines(name, options);
    if (!options.DoneDirectory.empty()) {
        CheckDoneDirectory(options.DoneDirectory, PosterSettings.TicDir.str());
        CheckBadDirectory(options, PosterSettings.TicDir.str());
        // Before the inbound's clean-up: a killed run's record tells by its
        // packet's temporary file whether that packet took its name.
        PrepareMoves(options);
    }
    // What a killed run left behind in the inbound goes first.
    if (!options.DryRun) platform::RemoveStaleTemporaryFiles(PosterSettings.InboundDir.str(), "????????.pkt");
    MakePacketName();
    int exitCode = ScanTickets(options);
    platform::WriteOutputLine();
    if (AreaCount != 0) {
        WriteAnnouncements(options);
        WriteWord(0);
        ClosePacket();
    }
    if (options.DryRun) {
        ShowDryRunPacket(options);
        WriteCompletion();
        return exitCode;
    }
    if (!options.DoneDirectory.empty()) return FinishMovingTickets(exitCode, options);
    WriteCompletion();
    // The packet is named last, once every line is out: a run that fails
    // before then leaves no packet, and one that leaves a packet succeeded.
    platform::FlushOutput();
    if (AreaCount != 0) NamePacket();
    return exitCode;
}

int FinishMovingTickets(int exitCode, const PosterOptions& options) {
    platform::FlushOutput();
    std::vector<OwedMove> bad;
    std::vector<OwedMove> moves = exitCode == 0 ? MovesOwed(bad) : std::vector<OwedMove>{};
    // Nothing is recorded or moved out of a directory that took the name
    // of the one read.
    bool stillRead = (moves.empty() && bad.empty()) || TicketDirectoryStillRead();
    if (!stillRead) {
        moves.clear();
        bad.clear();
    }
    // The record says which pairs are removed: a stopped run's are finished
    // as it meant them, whatever the next run's options.
    if (options.RemoveLinkedPairs) ChooseRemovals(moves);
    bool recorded = AreaCount != 0 && !moves.empty();
    if (recorded) {
        // The moves are on the disk before the packet takes its name, so
        // that a later run can tell whether it was named.
        RecordMoves(moves, PacketFile);
    } else {
        // Nothing announced hangs on these moves; still no pair is parted
        // by a signal.
        platform::HoldTerminatingSignals();
    }
    if (AreaCount != 0) {
        try {
            NamePacket(recorded ? RecordPacketNamed : std::function<void()>{});
        } catch (const platform::DosError&) {
            DropRecord();
            throw;
        }
        // The packet's name on the disk before any pair leaves.
        if (recorded) platform::SyncDirectory(platform::HostDirectoryOf(PosterSettings.InboundDir.str()));
    }
    // The packet is out and stays. A write that fails from here on is
    // reported as any other (its DOS error the exit code); the record keeps
    // what was not moved for the next --done run.
    MoveFigures figures;
    if (stillRead) stillRead = MakeMoves(moves, recorded, figures);
    if (exitCode == 0 && stillRead) ShowFigures(figures, options);
    // Refused and broken pairs hang on no packet: unrecorded, a stopped
    // run leaves them to be refused (or skipped) again.
    if (!bad.empty()) MoveBadPairs(bad, options);
    WriteCompletion();
    platform::FlushOutput();
    return exitCode;
}

}  // namespace poster
