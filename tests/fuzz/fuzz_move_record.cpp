// Any bytes as the text of a record of moves. A text that parses, written
// again, parses again, and to the record that gives that very text: what
// one run writes, the next reads back whole. Only the record's text is
// compared, so the check holds whatever fields the record has. A record of
// the older form is only read: this version writes the newer one.
#include "poster/move_record.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    poster::MoveRecord first;
    if (!poster::ParseRecord(text, first) || first.form != 2) return 0;
    std::string written = poster::RecordText(first);
    poster::MoveRecord second;
    if (!poster::ParseRecord(written, second)) std::abort();
    if (poster::RecordText(second) != written) std::abort();
    return 0;
}
