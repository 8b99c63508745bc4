#include "platform/program/standard_output.h"

#include "platform/program/dos_error.h"
#include "platform/text/screen_text.h"

#include <cstdio>
#include <string>

namespace platform {

void WriteOutputLine(std::string_view text) {
    // A CR or LF inside the text (a directory entry may hold them) would
    // move the terminal's cursor: only the line's own end does that.
    const ScreenCharset& charset = LocaleCharset();
    std::string line;
    line.reserve(text.size() + 2);
    for (char c : text) {
        const std::string& shown = charset.InLine(static_cast<unsigned char>(c));
        if (shown.size() == 1) line.push_back(shown[0]);
        else line += shown;
    }
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size())
        ThrowDosError(DiskWriteError, "WriteOutputLine", "standard output");
}

void FlushOutput() {
    if (std::fflush(stdout) != 0) ThrowDosError(DiskWriteError, "FlushOutput", "standard output");
}

}  // namespace platform
