// Whether the terminal that TERM names can show a full-screen program,
// asked of the system's terminfo rather than of a list of names kept here.
#pragma once

#include <string>

namespace platform {

// Empty when the terminal can place its cursor (terminfo's cup); else one
// line that names TERM (nullptr: not set) and says what is needed. Nothing
// is written to the terminal.
std::string TerminalRefusal(const char* term);

}  // namespace platform
