// The poster's screen: plain lines on standard output, each ended by CR LF.
// Texts are shown in the locale's character set by the screen-text rule
// (platform/text/screen_text.h): whatever a ticket carries, no control
// sequence reaches the terminal or the log.
#pragma once

#include "platform/text/code_pages.h"

#include <string_view>

namespace platform {

// One line, its CR LF added (named apart from the console's WriteLn, which
// writes on the text page). The text is code page 437, or in the set of the
// message whose text it shows (page).
void WriteOutputLine(std::string_view text = {}, CodePage page = CodePage::Cp437);

// Sends what is buffered; a failed write ends the program with the run-time
// error report.
void FlushOutput();

}  // namespace platform
