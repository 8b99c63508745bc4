// The DOS attributes stored on a host entry in the extended attribute
// user.DOSATTRIB, in every form that Samba, Wine and dosemu2 write there.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The name of the extended attribute (Samba's "store dos attributes").
inline constexpr const char* StoredAttributesName = "user.DOSATTRIB";

// The DOS attribute byte (the low byte of the stored attribute word) in a
// value of user.DOSATTRIB, or nothing when the value is none of the forms:
// - text: "0x" and one to eight hex digits, with or without a NUL after
//   them (Wine, dosemu2, Samba before 4.0);
// - Samba's NDR xattr_DOSATTRIB: a NUL-terminated hex text (empty since
//   info version 4), the uint16 info version, the same again as the switch
//   of the info union, then the info of that version (1 to 5) with its
//   32-bit attribute word. The word counts, not the text, as Samba reads it;
//   versions 3 to 5 carry valid-flags, and a word they do not mark valid
//   is no stored attribute.
// Never reads outside the value; a value cut short is no stored attribute.
std::optional<std::uint8_t> ParseStoredAttributes(std::string_view value);

}  // namespace platform
