#include "platform/terminal/terminal_capability.h"

#include <unistd.h>
// term.h defines a macro for every capability name (lines, columns, bell,
// ...): this file uses none of those names.
#include <term.h>

namespace platform {

namespace {

constexpr const char* kNeeded =
    "the installer needs a terminal with cursor addressing (cup in terminfo), such as xterm, linux, screen or tmux";

// The name as a line may show it: printable ASCII, not too long.
std::string Printable(const char* term) {
    std::string shown;
    for (const char* at = term; *at != '\0' && shown.size() < 64; ++at)
        shown += (*at >= 0x20 && *at < 0x7F) ? *at : '?';
    return shown;
}

// 1: the entry has cup; 0: it has none; -1: no entry; -2: no database.
int CursorAddressing(const char* term) {
    int error = 0;
    // The descriptor is only asked for its size; nothing is written to it.
    if (setupterm(term, STDERR_FILENO, &error) != 0) return error == 0 ? -1 : -2;
    char* cup = tigetstr("cup");
    int found = (cup != nullptr && cup != reinterpret_cast<char*>(-1)) ? 1 : 0;
    del_curterm(cur_term);
    return found;
}

}  // namespace

std::string TerminalRefusal(const char* term) {
    if (term == nullptr || *term == '\0') return std::string("TERM is not set; ") + kNeeded;
    std::string named = "TERM=" + Printable(term);
    switch (CursorAddressing(term)) {
    case 1: return "";
    case 0: return named + " cannot place its cursor; " + kNeeded;
    case -1: return named + " is not in this system's terminfo; " + kNeeded;
    default: return "no terminfo database to look up " + named + " in; " + kNeeded;
    }
}

}  // namespace platform
