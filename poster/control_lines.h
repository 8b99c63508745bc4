// The control lines of today's FidoNet in every message (MSGID, PID,
// TZUTC, CHRS, and INTL, FMPT and TOPT for netmail), and the serials of
// the MSGIDs, kept in one sequence file per user (or one that users share)
// for every configuration, each kind of file in a lane of its own (see
// poster/serials.h), above the floor that every user who posts into the
// inbound shares (.quillox.seq there), so that no serial repeats for this
// node.
#pragma once

#include "platform/dos/dos_clock.h"
#include "platform/text/code_pages.h"
#include "poster/announce_rules.h"
#include "poster/options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace poster {

// Checks that both addresses have their zone and takes the lock of the
// sequence file (the one of --sequence, else the user's), then the
// inbound's; ends the run with the run-time error report when a MSGID
// cannot be made.
void PrepareControlLines(std::string_view configName, const PosterOptions& options);

// Takes the serials of this run's messages from the sequence file (a dry
// run reads the serials it would take, and takes none).
void ReserveSerials(std::size_t count, const PosterOptions& options);

// The control lines of the next message of the rule, dated date and time, each ended
// by CR LF; every call takes the next serial. CHRS names the set the
// message is written in.
std::string ControlLines(const AnnounceRule& rule, const platform::DosDate& date, const platform::DosTime& time,
                         platform::CodePage page = platform::CodePage::Cp437);

// The most bytes ControlLines gives for a message in that set, for sizing
// messages beforehand.
std::size_t ControlLinesSize(const AnnounceRule& rule, platform::CodePage page);

// The lines that route a netmail of the rule to its destination (empty for
// echomail): INTL when the zones differ, or always with the control lines
// (withControlLines); FMPT and TOPT whenever a point sends or receives it.
std::string AddressingLines(const AnnounceRule& rule, bool withControlLines);

}  // namespace poster
