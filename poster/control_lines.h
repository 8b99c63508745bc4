// The control lines of today's FidoNet in every message (MSGID, PID,
// TZUTC, CHRS, and INTL for netmail), and the serials of the MSGIDs, kept
// in a sequence file so that no serial repeats for this node.
#pragma once

#include "platform/dos_clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace poster {

// On with --kludges.
extern bool WriteControlLines;

// Checks that both addresses have their zone and takes the lock of the
// sequence file beside the configuration file's name; ends the run with the
// run-time error report when a MSGID cannot be made.
void PrepareControlLines(std::string_view configName);

// Takes the serials of this run's messages from the sequence file.
void ReserveSerials(std::size_t count);

// The control lines of the next message, dated date and time, each ended
// by CR LF; every call takes the next serial.
std::string ControlLines(const platform::DosDate& date, const platform::DosTime& time);

// The most bytes ControlLines gives, for sizing messages beforehand.
std::size_t ControlLinesSize();

// "zone:net/node" of the numbers that the headers carry.
std::string FullAddress(std::uint16_t zone, std::uint16_t net, std::uint16_t node);

}  // namespace poster
