// Any bytes as a value of user.DOSATTRIB. The value is handed over as a
// heap block of exactly its size, so that a read past its end is caught;
// a value read must read the same with bytes after it, as Samba reads it.
#include "platform/dos/stored_attributes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<char[]> value(new char[size]);
    std::memcpy(value.get(), data, size);
    std::optional<std::uint8_t> attr = platform::ParseStoredAttributes(std::string_view(value.get(), size));
    // Bytes after Samba's info change nothing (the old text form has none:
    // a NUL and more after it are no longer that form).
    if (attr && std::memchr(data, 0, size) != nullptr && std::memchr(data, 0, size) != data + size - 1) {
        std::string longer(value.get(), size);
        longer.append(7, '\x5a');
        if (platform::ParseStoredAttributes(longer) != attr) std::abort();
    }
    return 0;
}
