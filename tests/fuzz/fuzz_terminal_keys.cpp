// Any bytes from a terminal: the parser uses each byte once and never
// stops short of the end when told that no more are coming, in UTF-8 and
// in a set of one byte per character alike.
#include "platform/terminal/terminal_keys.h"
#include "platform/text/screen_text.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::ScreenCharset latin1("ISO-8859-1");
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const platform::ScreenCharset* typedIn : {&platform::Utf8Charset(), &latin1}) {
        std::vector<platform::KeyEvent> keys;
        std::size_t used = platform::ParseTerminalKeys(bytes, false, keys, *typedIn);
        if (used > size) std::abort();
        std::size_t rest = platform::ParseTerminalKeys(bytes.substr(used), true, keys, *typedIn);
        if (used + rest != size) std::abort();
        if (keys.size() > size) std::abort();
    }
    return 0;
}
