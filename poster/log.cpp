#include "poster/log.h"

#include "platform/dos/append_file.h"
#include "platform/dos/dos_clock.h"
#include "platform/program/dos_error.h"
#include "platform/program/standard_output.h"
#include "platform/text/screen_text.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/tickets.h"

#include <cstdio>

namespace poster {

namespace {

platform::AppendFile LogFile;
std::string LogName;
// A line of the noted announcements; a message's line ends with the
// packet's name, known only once the packet has it. A line is in the set
// of its message.
struct NotedLine {
    std::string Text;
    bool NamesPacket = false;
    CodePage Page = CodePage::Cp437;
};
std::vector<NotedLine> NotedLines;
std::size_t NotedFiles = 0;

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(unsigned value) {
    // The remainder serves the year too: 2026 gives "26", and 5 gives "05".
    std::string digits = std::to_string(value % 100);
    return digits.size() < 2 ? "0" + digits : digits;
}

// The text as the screen shows it: no control byte from a ticket or a
// directory reaches the log.
std::string Shown(std::string_view text, CodePage page = CodePage::Cp437) {
    return platform::LocaleCharset().TextInLine(text, page);
}

void WriteStandardError(std::string_view text) {
    std::string line = "quillox: " + Shown(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string LogStamp() {
    platform::DosDate date = platform::GetDate();
    platform::DosTime time = platform::GetTime();
    return TwoDigits(date.day) + " " + MonthNames[(date.month - 1) % 12] + " " + TwoDigits(date.year % 100) + " " +
           TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
}

int OpenLog(std::string_view name) {
    // Kept for the warning in Log, which names the file when a write fails.
    LogName = std::string(name);
    return LogFile.Open(name);
}

void Log(char mark, std::string_view text, CodePage page) {
    if (!LogFile.IsOpen()) return;
    std::string line = std::string(1, mark) + " " + LogStamp() + " [" + std::to_string(platform::ProcessNumber()) +
                       "] " + Shown(text, page) + "\n";
    if (int error = LogFile.Append(line); error != platform::DosOk) {
        // The announcements matter more than their log: say so once, and
        // go on without it.
        LogFile.Close();
        WriteStandardError("warning: the log " + LogName + " cannot be written (DOS error " + std::to_string(error) +
                           "), the run goes on without it");
    }
}

void ShowAndLog(char mark, std::string_view text) {
    platform::WriteOutputLine(text);
    Log(mark, text);
}

void ReportError(std::string_view text) {
    // If this very line cannot be appended, the warning about the log reaches standard error
    // before the error itself.
    Log(LogErrorMark, text);
    WriteStandardError(text);
}

namespace {

std::string SizeShown(const FileEntry& entry) {
    return entry.SizeText == std::string_view("Unknown") ? std::string("size unknown")
                                                         : entry.SizeText.str() + " bytes";
}

}  // namespace

void LogTicketRead(std::string_view ticketName, const FileEntry& entry, const PosterOptions& options) {
    if (!LogFile.IsOpen()) return;  // the line is built only for a log
    // In the set of a message of this file: the ticket's name is a name of
    // the node's.
    bool utf8 = EntryIsUtf8(entry);
    MessageCharset charset = CharsetOfMessage(utf8, options);
    Log(LogProgressMark,
        "Ticket " + TicketTextIn(ticketName, false, charset) + ": " +
            TicketTextIn(
                entry.FileName.str() + " (" + SizeShown(entry) + ") in area " + AreaTable[entry.AreaIndex - 1].str(),
                utf8, charset),
        charset.Written);
}

void NoteMessage(std::string_view target, const std::vector<std::size_t>& files, const MessageCharset& charset) {
    // The notes are only ever logged, and the log opens before any message.
    if (!LogFile.IsOpen()) return;
    std::string where = IsNetmail(target) ? std::string("netmail") : std::string(target);
    std::string areas;
    std::size_t areaCount = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileEntry& entry = FileTable[files[i]];
        std::string_view area = AreaTable[entry.AreaIndex - 1].view();
        std::string line = entry.FileName.str() + " (" + SizeShown(entry) + ") announced in " + std::string(area);
        NotedLines.push_back({TicketTextIn(line, EntryIsUtf8(entry), charset), false, charset.Written});
        // A combined message names each of its areas.
        if (i > 0 && FileTable[files[i - 1]].AreaIndex == entry.AreaIndex) continue;
        areas += (areaCount++ == 0 ? "" : ", ") + TicketTextIn(area, TextIsUtf8(area), charset);
    }
    NotedLines.push_back({(areaCount > 1 ? "Areas " : "Area ") + areas + ": " + std::to_string(files.size()) +
                              " file(s) in one message to " + ConfiguredTextIn(where, charset) + ", packet ",
                          true, charset.Written});
    NotedFiles += files.size();
}

void LogPacketNamed(std::string_view packetName) {
    std::size_t messages = 0;
    for (const NotedLine& line : NotedLines) {
        if (line.NamesPacket) ++messages;
        Log(LogDoneMark, line.NamesPacket ? line.Text + std::string(packetName) : line.Text, line.Page);
    }
    Log(LogDoneMark, "Packet " + std::string(packetName) + ": " + std::to_string(messages) + " message(s), " +
                         std::to_string(NotedFiles) + " file(s)");
    NotedLines.clear();
    NotedFiles = 0;
}

}  // namespace poster
