// The dry run (--dry-run): everything is read and the announcements are
// built as a real run builds them, but the packet is made in memory only
// and shown, message by message; nothing in the
// node is written, moved, re-dated or numbered.
#pragma once

#include "poster/options.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace poster {

// Builds the packet of a dry run in memory, never in a file system; an
// inbound that could not take the packet ends the run as it ends a real
// one.
void CreateDryRunPacket(std::string_view packetName);

// Shows the packet that the run built (when it built one) as a reader
// would see it: for each message the area or netmail address, the sender,
// the addressee, the subject and the date, then the text lines, control
// lines as "^A...", decoded by the set its CHRS line names (the node's,
// --charset or code page 437, for one without).
void ShowDryRunPacket(const PosterOptions& options);

// What the clock of the file systems says now (seconds since 1970), found
// without writing in the node; 0 when it cannot be had.
std::int64_t DryRunFileSystemNow();

}  // namespace poster
