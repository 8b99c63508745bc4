/*
 * Turns argv into the two flags of CommandLine and supplies the texts printed for them; the shared
 * platform reader does the splitting and words the problem.
 */
#include "installer/command_line.h"

#include "platform/program/command_line.h"

namespace installer {

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem) {
    // Cleared before the read, so a failed parse leaves both flags false, not those of an earlier
    // call.
    line = CommandLine{};
    platform::CommandLineWords words;
    // No options of its own, and its plain parameters are ignored.
    if (!platform::ReadCommandLine(argc, argv, "a parameter", nullptr, words, problem)) return false;
    line.help = words.help;
    line.version = words.version;
    return true;
}

std::string UsageText() {
    return "Usage: quillox-install\n"
           "       quillox-install --help | --version\n"
           "Sets quillox up on an 80 x 25 terminal: re-configures quillox.cfg of the\n"
           "current directory, or offers a first-time installation from the release\n"
           "folder. Parameters other than the options are ignored.\n"
           "  -h, --help      show this text\n"
           "  -V, --version   show the version\n";
}

// Joined by the compiler, so QUILLOX_VERSION must be a string literal.
std::string VersionText() { return "quillox-install " QUILLOX_VERSION "\n"; }

}  // namespace installer
