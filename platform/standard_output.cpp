#include "platform/standard_output.h"

#include "platform/cp437.h"
#include "platform/dos_error.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace platform {

namespace {

bool LocaleIsUtf8() {
    static const bool utf8 = [] {
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        return codeset != nullptr &&
               (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    }();
    return utf8;
}

}  // namespace

void WriteLine(std::string_view text) {
    std::string line = LocaleIsUtf8() ? Cp437ToUtf8(text) : std::string(text);
    line += "\r\n";
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size())
        ThrowDosError(DiskWriteError, "WriteLine", "standard output");
}

void FlushOutput() {
    if (std::fflush(stdout) != 0) ThrowDosError(DiskWriteError, "FlushOutput", "standard output");
}

}  // namespace platform
