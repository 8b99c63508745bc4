// Key scripts for the scripted console, written as text: plain characters
// are typed, names in braces are keys: {Enter} {BS} {Tab} {Esc} {CtrlY}
// {F1}..{F10} {Home} {End} {Up} {Down} {Left} {Right} {Ins} {Del} {PgUp}
// {PgDn} {CtrlLeft} {CtrlRight} {CtrlEnd}; {Right*55} is the key 55 times.
#pragma once

#include "platform/console/console_backend.h"

#include <string_view>
#include <vector>

namespace testing_support {

std::vector<platform::KeyEvent> KeyScript(std::string_view script);

}  // namespace testing_support
