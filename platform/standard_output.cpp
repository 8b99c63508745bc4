/*
 * Converts code page 437 text to the locale's characters and hands it to buffered standard output,
 * so a failed write may surface only in FlushOutput.
 */
#include "platform/standard_output.h"

#include "platform/dos_error.h"
#include "platform/screen_text.h"

#include <cstdio>
#include <string>

namespace platform {

void WriteLine(std::string_view text) {
    std::string line = LocaleCharset().Characters(text);
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size())
        ThrowDosError(DiskWriteError, "WriteLine", "standard output");
}

void FlushOutput() {
    if (std::fflush(stdout) != 0) ThrowDosError(DiskWriteError, "FlushOutput", "standard output");
}

}  // namespace platform
