// The values of user.DOSATTRIB that are no stored attributes: Samba's own
// values cut short or changed, and texts that are not the old form. Each is
// read as none (the host's rules then apply), never past its end.
#include "platform/dos/stored_attributes.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

using namespace platform;
using namespace testing_support;

namespace {

std::string Samba(const char* version, unsigned attr) {
    std::optional<std::string> value = SambaDosAttrib(version, attr);
    if (!value) ADD_FAILURE() << SambaMissing();
    return value.value_or("");
}

// A value as a heap block of exactly its size, so that the sanitizers see
// a read past its end.
std::optional<std::uint8_t> ParseExactly(const std::string& value) {
    std::unique_ptr<char[]> copy(new char[value.size()]);
    std::copy(value.begin(), value.end(), copy.get());
    return ParseStoredAttributes(std::string_view(copy.get(), value.size()));
}

}  // namespace

TEST(StoredAttributes, SambaValuesCutShortAreNone) {
    for (const char* version : {"1", "2", "3", "4", "5"}) {
        std::string value = Samba(version, 0x23);
        ASSERT_EQ(ParseExactly(value), 0x23) << version;
        // Past the hex text ("0x23" and its NUL, the old form, is read as such).
        for (std::size_t size = value.find('\0') + 2; size < value.size(); ++size)
            EXPECT_EQ(ParseExactly(value.substr(0, size)), std::nullopt) << "version " << version << ", " << size;
    }
    // Version 4 and 5 carry no text: every part of them is none.
    std::string value = Samba("5", 0x23);
    for (std::size_t size = 0; size < value.size(); ++size)
        EXPECT_EQ(ParseExactly(value.substr(0, size)), std::nullopt) << size;
}

TEST(StoredAttributes, SambaValuesWithAWrongVersionOrNoValidWordAreNone) {
    // Version 5: "\0", a pad, the version at 2, its switch at 4, a pad, valid-flags at 8.
    const std::string value = Samba("5", 0x23);
    struct Case {
        const char* name;
        std::size_t at;
        std::string bytes;
    } cases[] = {
        {"a switch that is not the version", 4, std::string("\x04\x00", 2)},
        {"an unknown version", 2, std::string("\x06\x00\x06\x00", 4)},
        {"the version that only the text form has", 2, "\xFF\xFF\xFF\xFF"},
        {"no valid attribute word", 8, std::string("\x10\x00", 2)},
    };
    for (const Case& c : cases) {
        std::string changed = value;
        changed.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_EQ(ParseExactly(changed), std::nullopt) << c.name;
    }
}

TEST(StoredAttributes, OnlyTheHexTextIsTheOldForm) {
    struct Case {
        std::string value;
        std::optional<std::uint8_t> attr;
    } cases[] = {
        {"0x22", 0x22},         {std::string("0X3\0", 4), 0x03},
        {"0x00000121", 0x21},  // the low byte of the word
        {"22", std::nullopt},   {"0x", std::nullopt},
        {"0x2g", std::nullopt}, {"0x 22", std::nullopt},
        {"0x-1", std::nullopt}, {"0x123456789", std::nullopt},
        {"", std::nullopt},     {std::string("\0", 1), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseExactly(c.value), c.attr) << '"' << c.value << '"';
}
