// Watching the installer's panels through the scripted console.
#pragma once

#include "tests/support/key_script.h"
#include "tests/support/scripted_console.h"

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Types a key script (see key_script.h).
inline void PressKeys(ScriptedConsole& console, std::string_view script) {
    for (const platform::KeyEvent& key : KeyScript(script)) console.Press(key);
}

// At every pause of 1500 ms or more, the panel's message row (without its
// blanks) and the pause: "message / 1500". The vector must outlive the
// console's use.
inline void RecordMessagesAtPauses(ScriptedConsole& console, std::vector<std::string>& messages) {
    console.onWait = [&messages](unsigned ms) {
        if (ms < 1500) return;
        std::string row = ScriptedConsole::RowText(11, 11, 68);
        row.erase(0, row.find_first_not_of(' '));
        row.erase(row.find_last_not_of(' ') + 1);
        messages.push_back(row + " / " + std::to_string(ms));
    };
}

}  // namespace testing_support
