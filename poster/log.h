// The run's log (--log FILE), in the form of the FTN tools' logs: a mark,
// the date and time, the process number and the text, one line per event.
//
//   + 25 Dec 26 02:15:00 [4711] NEWS.ZIP (12345 bytes) announced in FILES
//
// Marks: "!" an error, "?" a warning, "+" an announcement, a move or a
// packet, "-" other progress.
#pragma once

#include "platform/text/code_pages.h"
#include "poster/options.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace poster {

constexpr char LogErrorMark = '!';
constexpr char LogWarningMark = '?';
constexpr char LogDoneMark = '+';
constexpr char LogProgressMark = '-';

// Opens the log named by --log for appending; DOS error 0, or the error
// that keeps it closed (the run must not start then).
int OpenLog(std::string_view name);

// One line in the log, when there is one: code page 437 text, or a line in
// the set of the message whose texts it holds (page). Either is written in
// the locale's character set, as the screen shows it.
void Log(char mark, std::string_view text, platform::CodePage page = platform::CodePage::Cp437);

// A line for the screen that the log carries too.
void ShowAndLog(char mark, std::string_view text);

// An error: in the log and on standard error (once, whether or not the
// screen shows it too).
void ReportError(std::string_view text);

// "DD Mon YY HH:MM:SS" of the current moment.
std::string LogStamp();

struct FileEntry;
struct MessageCharset;

// The log's line for a ticket filed in the tables, in the set of a message
// of its file.
void LogTicketRead(std::string_view ticketName, const FileEntry& entry, const PosterOptions& options);

// The announcement of one message (its files, area by area), noted while
// the packet is written and logged once the packet has its name: a run
// that leaves no packet logs no announcement.
void NoteMessage(std::string_view target, const std::vector<std::size_t>& files, const MessageCharset& charset);
// Logs the noted messages and the packet under its final name.
void LogPacketNamed(std::string_view packetName);

}  // namespace poster
