/*
 * Turns a test's script into the list of key events that a scripted console hands out. One pass
 * from left to right takes each character as an ordinary key, except that an opening brace starts
 * a key name, looked up in a fixed table.
 */
#include "tests/support/key_script.h"

#include "platform/console/dos_keys.h"

#include <map>
#include <stdexcept>
#include <string>

namespace testing_support {

using namespace platform;

// Names must match the table exactly, including case. An opening brace can't be typed as a
// character, since it always starts a name.
std::vector<KeyEvent> KeyScript(std::string_view script) {
    static const std::map<std::string, KeyEvent> named = {
        {"Enter", KeyEnter},
        {"BS", KeyBackspace},
        {"Tab", KeyTab},
        {"Esc", KeyEsc},
        {"CtrlY", KeyCtrlY},
        {"F1", Extended(ScanF1)},
        {"F2", Extended(ScanF2)},
        {"F5", Extended(ScanF5)},
        {"F10", Extended(ScanF10)},
        {"Home", Extended(ScanHome)},
        {"End", Extended(ScanEnd)},
        {"Up", Extended(ScanUp)},
        {"Down", Extended(ScanDown)},
        {"Left", Extended(ScanLeft)},
        {"Right", Extended(ScanRight)},
        {"Ins", Extended(ScanIns)},
        {"Del", Extended(ScanDel)},
        {"PgUp", Extended(ScanPgUp)},
        {"PgDn", Extended(ScanPgDn)},
        {"CtrlLeft", Extended(ScanCtrlLeft)},
        {"CtrlRight", Extended(ScanCtrlRight)},
        {"CtrlEnd", Extended(ScanCtrlEnd)},
        {"ShiftF6", Extended(ScanShiftF6)},
    };
    std::vector<KeyEvent> keys;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '{') {
            keys.push_back(Ordinary(static_cast<std::uint8_t>(script[i])));
            continue;
        }
        std::size_t end = script.find('}', i);
        std::string name(script.substr(i + 1, end - i - 1));
        std::size_t times = 1, star = name.find('*');
        if (star != std::string::npos) {
            // In {Right*55} the star is at 5: the count becomes 55 and the name is cut back to
            // "Right".
            times = std::stoul(name.substr(star + 1));
            name.resize(star);
        }
        auto found = named.find(name);
        // A misspelt name stops the test instead of typing something else.
        if (found == named.end()) throw std::invalid_argument("unknown key " + name);
        keys.insert(keys.end(), times, found->second);
        // Stops on the closing brace; the loop's own step then passes it.
        i = end;
    }
    return keys;
}

}  // namespace testing_support
