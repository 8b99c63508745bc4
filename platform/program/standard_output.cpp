#include "platform/program/standard_output.h"

#include "platform/program/dos_error.h"
#include "platform/text/screen_text.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {

namespace {

void WriteOut(const std::string& line) {
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size())
        ThrowHostError(DiskWriteError, errno, "WriteOutputLine", "standard output");
}

}  // namespace

void WriteOutputLine(std::string_view text, CodePage page) {
    // A CR or LF inside the text (a directory entry may hold them) would
    // move the terminal's cursor: only the line's own end does that.
    const ScreenCharset& charset = LocaleCharset();
    if (page != CodePage::Cp437) {
        WriteOut(charset.TextInLine(text, page) + "\r\n");
        return;
    }
    // Reused from line to line: a run writes thousands of them.
    static std::string line;
    line.clear();
    std::size_t plain = 0;  // the start of the bytes that show as themselves
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (charset.InLineAsItself(c)) continue;
        line.append(text.data() + plain, i - plain);
        line += charset.InLine(c);
        plain = i + 1;
    }
    line.append(text.data() + plain, text.size() - plain);
    line += "\r\n";
    WriteOut(line);
}

void FlushOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0) ThrowHostError(DiskWriteError, errno, "FlushOutput", "standard output");
}

}  // namespace platform
