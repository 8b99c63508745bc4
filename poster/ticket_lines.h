// A ticket's lines read into its fields: by their keywords, or by the
// position of the lines.
#pragma once

#include "platform/dos/text_files.h"
#include "poster/tickets.h"

#include <string_view>

namespace poster {

// Lines 1 to 5 by their position; each value is what follows the first
// blank.
void ReadTicketByPosition(platform::TextReader& file, TicketFields& ticket, std::string_view ticketName);

// Every line by its keyword; false when there is no Area line.
bool ReadTicketByKeyword(platform::TextReader& file, TicketFields& ticket, std::string_view ticketName);

// Whether a keyword is the wanted one (in capitals), in any letter case.
bool KeywordEquals(std::string_view keyword, std::string_view wanted);

}  // namespace poster
