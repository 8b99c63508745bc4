// Any bytes read as text lines, into short and long receiving texts.
#include "platform/dos/text_files.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::ScratchDirectory();
    fuzz_support::WriteBytes("input.txt", data, size);
    platform::TextReader reader;
    if (reader.Open("INPUT.TXT") != platform::DosOk) std::abort();
    std::size_t lines = 0;
    while (!reader.Eof()) {
        if (lines % 2 == 0) {
            platform::Text<12> shortLine;
            reader.ReadLine(shortLine);
            if (shortLine.size() > 12) std::abort();
        } else {
            std::string line;
            reader.ReadLine(line);
            if (line.size() > size) std::abort();
        }
        if (++lines > size + 1) std::abort();  // every line uses up a byte
    }
    // Past the end, lines are empty.
    platform::Text<255> after;
    reader.ReadLine(after);
    if (!after.empty()) std::abort();
    return 0;
}
