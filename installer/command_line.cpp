#include "installer/command_line.h"

#include <string_view>

namespace installer {

namespace {

bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem) {
    line = CommandLine{};
    bool optionsEnded = false;
    bool havePlain = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (optionsEnded || !IsOption(argument)) {
            havePlain = true;  // ignored
            continue;
        }
        if (havePlain) {
            problem = "option " + std::string(argument) + " after a parameter";
            return false;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version" || argument == "-V") {
            line.version = true;
        } else {
            problem = "unknown option " + std::string(argument);
            return false;
        }
    }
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

std::string VersionText() { return "quillox-install 1.3\n"; }

}  // namespace installer
