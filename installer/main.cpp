#include "installer/closing_words.h"
#include "installer/command_line.h"
#include "installer/installer_run.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/entries.h"
#include "platform/program/dos_error.h"
#include "platform/program/standard_descriptors.h"
#include "platform/terminal/terminal_console.h"

#include <cstdio>

namespace {

// A quillox.cfg that is a FIFO, a device or a socket would hold the
// installer in its open for ever, or feed it what is no configuration: it is
// named and left alone, before the terminal is touched.
bool RefuseSpecialConfiguration() {
    const char* kind = platform::SpecialFileKind("quillox.cfg");
    if (kind == nullptr) return false;
    std::fprintf(stderr, "quillox-install: %s is %s, not a configuration file; it is left as it is\n",
                 platform::ResolvePath("quillox.cfg").c_str(), kind);
    return true;
}

// --help, --version and a wrong command line end the program before it
// touches a file or the terminal; -1 lets the installer run.
int AnswerCommandLine(int argc, char** argv) {
    installer::CommandLine line;
    std::string problem;
    if (!installer::ParseCommandLine(argc, argv, line, problem)) {
        std::fprintf(stderr, "quillox-install: %s\n%s", problem.c_str(), installer::UsageText().c_str());
        return installer::UsageError;
    }
    if (!line.help && !line.version) return -1;
    std::string text = line.help ? installer::UsageText() : installer::VersionText();
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : platform::DiskWriteError;
}

}  // namespace

int main(int argc, char** argv) {
    platform::OpenClosedStandardDescriptors();
    if (int answered = AnswerCommandLine(argc, argv); answered >= 0) return answered;
    if (RefuseSpecialConfiguration()) return 1;
    return platform::RunOnTerminal("quillox-install", installer::RunInstaller, installer::ClosingWords);
}
