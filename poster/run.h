// One run of the poster: banner, settings, packet name, tickets, packet,
// completion.
#pragma once

#include "platform/dos/dos_clock.h"
#include "platform/text/text.h"
#include "poster/options.h"

#include <functional>
#include <string>
#include <string_view>

namespace poster {

extern platform::Text<12> PacketName;

// The exit code of the run: 0, or the DOS error that kept it from reading a
// configuration (2, 5) or a ticket directory (3, 5). options are the
// poster's own options; configName is the first command-line parameter,
// empty when there is none.
int RunPoster(const PosterOptions& options, std::string_view configName);

// The poster as before any run: no settings, tables or tickets read, no
// packet open. For a program that reads tickets more than once (the tests).
void ResetPosterState();

// Chooses PacketName from the clock: the first name that cannot be opened
// in the inbound directory.
void MakePacketName();

// The packet name for a date and time, before the uniqueness step.
platform::Text<12> BasePacketName(const platform::DosDate& date, const platform::DosTime& time);

// The eighth character after c in the uniqueness step: the next code, but
// "A" after "9" (":" cannot stand in a name); 0 after "Z", where the names
// of that minute are used up.
char NextNameCharacter(char c);

char HexDigit(unsigned value);

// Finishes the packet: everything written is on the disk and the file
// closed, still under its temporary name.
void ClosePacket();

// Gives the closed packet its name, moving on to the next free name if
// another packet took this one meanwhile; linked, as for CommitAs.
void NamePacket(const std::function<void()>& linked = {});

// The end of a run that moves its tickets away: the packet is named, then
// the tickets and files move, then the completion lines; the exit code.
int FinishMovingTickets(int exitCode, const PosterOptions& options);

}  // namespace poster
