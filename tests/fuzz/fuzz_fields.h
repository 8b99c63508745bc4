// The fuzzer's bytes as several inputs: the fields between FFh bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_support {

// At most count fields; the last one takes the rest, FFh bytes and all.
inline std::vector<std::string> SplitFields(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && fields.size() < count) fields.emplace_back();
        else fields.back() += static_cast<char>(data[i]);
    }
    fields.resize(count);
    return fields;
}

// The lines of a text, split at LF.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    return lines;
}

// The most lines a text file of these bytes can hold: a line ends at CR,
// LF or both.
inline std::size_t MostLines(const std::string& text) {
    std::size_t ends = 0;
    for (char c : text) ends += c == '\r' || c == '\n';
    return ends + 1;
}

}  // namespace fuzz_support
