// What every fuzz target shares: a private scratch directory that is the
// current directory, and a way to turn the fuzzer's bytes into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz_support {

// Made once per process; the poster's and installer's files go there.
inline const std::string& ScratchDirectory() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/quillox-fuzz.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        if (chdir(made) != 0) std::abort();
        // The programs' screen output is not what is being tested.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        return std::string(made);
    }();
    return dir;
}

inline void WriteBytes(const std::string& name, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace fuzz_support
