// The poster's screen: plain lines on standard output, each ended by CR LF.
// Texts are shown in the locale's character set by the screen-text rule
// (platform/text/screen_text.h): whatever a ticket carries, no control
// sequence reaches the terminal or the log.
#pragma once

#include <string_view>

namespace platform {

// One line, its CR LF added (named apart from the console's WriteLn, which
// writes on the text page). The text is code page 437, or UTF-8 (utf8) for
// a line that holds a ticket's text that came in UTF-8.
void WriteOutputLine(std::string_view text = {}, bool utf8 = false);

// Sends what is buffered; a failed write ends the program with the run-time
// error report.
void FlushOutput();

}  // namespace platform
