#include "poster/run.h"

#include "platform/box_chars.h"
#include "platform/dos_files.h"
#include "platform/standard_output.h"
#include "poster/announcements.h"
#include "poster/config.h"
#include "poster/control_lines.h"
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
std::string DoneDirectory;

namespace {

// Held from the ticket search until the tickets of the run are moved away,
// so that two runs that move tickets take turns.
platform::DirectoryLock TicketDirectoryLock;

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
    WriteOutputLine(BannerLine(std::string(12, ' ') + "Q U I L L O X" + std::string(3, ' ') + "V 1 . 3" +
                               std::string(13, ' ')));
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
int ScanTickets() {
    // A directory that cannot be locked cannot be searched either: the
    // search below reports it.
    if (!DoneDirectory.empty()) static_cast<void>(TicketDirectoryLock.Lock(PosterSettings.TicDir.str()));
    platform::DirectorySearch search;
    platform::SearchRec ticket;
    std::string pattern = PosterSettings.TicDir.str() + "*.tic";
    if (int error = search.FindFirst(pattern, 0, ticket); error != platform::DosOk) {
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
        ReadTicket(ticket.name);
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

void NamePacket() {
    for (;;) {
        int error = PacketFile.CommitAs(PacketPath());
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

std::string InDirectory(const std::string& directory, const std::string& name) {
    bool closed = !directory.empty() && (directory.back() == '/' || directory.back() == '\\');
    return closed ? directory + name : directory + "/" + name;
}

// Moves a ticket into a directory, and with it its received file when
// withFile; false when the ticket stays. The ticket goes first, so that a
// ticket that cannot be moved keeps its file beside it.
bool MoveTicketAndFile(const TicketRecord& ticket, const std::string& into, bool withFile,
                       std::vector<std::string>& filesMoved) {
    const std::string& from = PosterSettings.TicDir.str();
    std::string movedAs;
    if (int error = platform::MoveEntry(from, ticket.TicketName, into, movedAs); error != platform::DosOk) {
        ShowAndLog(LogWarningMark, "Ticket " + ticket.TicketName + " not moved (DOS error " + std::to_string(error) +
                                       "): it will be read again");
        return false;
    }
    Log(LogDoneMark, "Moved " + ticket.TicketName + " to " + InDirectory(into, movedAs));
    if (!withFile || ticket.ReceivedName.empty()) return true;
    // Several tickets may name one file.
    if (std::find(filesMoved.begin(), filesMoved.end(), ticket.ReceivedName) != filesMoved.end()) return true;
    if (int error = platform::MoveEntry(from, ticket.ReceivedName, into, movedAs); error != platform::DosOk) {
        ShowAndLog(LogWarningMark, "File " + ticket.ReceivedName + " not moved (DOS error " + std::to_string(error) + ")");
        return true;
    }
    Log(LogDoneMark, "Moved " + ticket.ReceivedName + " to " + InDirectory(into, movedAs));
    filesMoved.push_back(ticket.ReceivedName);
    return true;
}

// Moves every ticket the run is done with into DoneDirectory, and with each
// announced ticket its received file; a ticket that waits or did not fit
// stays; a refused ticket goes with its file into the bad directory.
void MoveDoneTickets() {
    std::vector<std::string> filesMoved;
    std::size_t moved = 0;
    for (const TicketRecord& ticket : TicketsRead) {
        if (ticket.Fate == TicketFate::Refused) {
            if (std::string bad; BadDirectory(DoneDirectory, bad))
                moved += MoveTicketAndFile(ticket, bad, true, filesMoved);
            continue;
        }
        if (ticket.Fate != TicketFate::Filed && ticket.Fate != TicketFate::Unusable) continue;
        bool announced = ticket.Fate == TicketFate::Filed && !IsExcluded(AreaTable[ticket.AreaIndex - 1]);
        moved += MoveTicketAndFile(ticket, DoneDirectory, announced, filesMoved);
    }
    ShowAndLog(LogDoneMark, "Moved to " + DoneDirectory + ": " + std::to_string(moved) + " ticket(s), " +
                                std::to_string(filesMoved.size()) + " received file(s)");
}

void WriteCompletion() {
    platform::WriteOutputLine();
    platform::WriteOutputLine();
    platform::WriteOutputLine("Quillox Version 1.3 has now completed");
    platform::WriteOutputLine();
}

}  // namespace

int RunPoster(std::string_view configName) {
    Text<255> name = configName.empty() ? std::string_view("quillox.cfg") : configName;
    // Where the tickets go must be there before anything is done.
    if (!DoneDirectory.empty() && !platform::IsDirectory(DoneDirectory))
        platform::ThrowDosError(platform::PathNotFound, "RunPoster", DoneDirectory);
    WriteBanner();
    if (int error = ReadConfiguration(name); error != platform::DosOk) {
        ReportError("The configuration file " + name.str() + " cannot be read (DOS error " + std::to_string(error) + ")");
        return error;
    }
    if (WriteControlLines) PrepareControlLines(name);
    // What a killed run left behind in the inbound goes first.
    if (!DryRun) platform::RemoveStaleTemporaryFiles(PosterSettings.InboundDir.str(), "????????.pkt");
    MakePacketName();
    int exitCode = ScanTickets();
    platform::WriteOutputLine();
    if (AreaCount != 0) {
        WriteAnnouncements();
        WriteWord(0);
        ClosePacket();
    }
    if (DryRun) {
        ShowDryRunPacket();
        WriteCompletion();
        return exitCode;
    }
    if (!DoneDirectory.empty()) return FinishMovingTickets(exitCode);
    WriteCompletion();
    // The packet is named last, once every line is out: a run that fails
    // before then leaves no packet, and one that leaves a packet succeeded.
    platform::FlushOutput();
    if (AreaCount != 0) NamePacket();
    return exitCode;
}

int FinishMovingTickets(int exitCode) {
    platform::FlushOutput();
    if (AreaCount != 0) NamePacket();
    // The packet is out: whatever a move or a screen line does now, the
    // run has done its work.
    try {
        if (exitCode == 0) MoveDoneTickets();
        WriteCompletion();
        platform::FlushOutput();
    } catch (const platform::DosError&) {
    }
    return exitCode;
}

}  // namespace poster
