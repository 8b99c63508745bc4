// The poster's screen: plain lines on standard output, each ended by CR LF.
// Texts are code page 437; in a UTF-8 locale every byte is written as the
// character it shows, elsewhere the bytes go out unchanged.
#pragma once

#include <string_view>

namespace platform {

void WriteLine(std::string_view text = {});

// Sends what is buffered; a failed write ends the program with the run-time
// error report.
void FlushOutput();

}  // namespace platform
