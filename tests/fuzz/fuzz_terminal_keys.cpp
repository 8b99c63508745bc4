// Any bytes from a terminal: the parser uses each byte once and never
// stops short of the end when told that no more are coming.
#include "platform/terminal_keys.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<platform::KeyEvent> keys;
    std::size_t used = platform::ParseTerminalKeys(bytes, false, keys);
    if (used > size) std::abort();
    std::size_t rest = platform::ParseTerminalKeys(bytes.substr(used), true, keys);
    if (used + rest != size) std::abort();
    if (keys.size() > size) std::abort();
    return 0;
}
