#include "poster/command_line.h"

#include <string_view>

namespace poster {

namespace {

bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem) {
    line = CommandLine{};
    bool optionsEnded = false;
    bool haveConfig = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (haveConfig) {
            if (!optionsEnded && IsOption(argument)) {
                problem = "option " + std::string(argument) + " after the configuration file's name";
                return false;
            }
            continue;  // further parameters are ignored
        }
        if (optionsEnded || !IsOption(argument)) {
            line.configName = std::string(argument);
            haveConfig = true;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version" || argument == "-V") {
            line.version = true;
        } else if (argument == "--keywords" || argument == "-k") {
            line.keywords = true;
        } else if (argument == "--done" || argument.starts_with("--done=")) {
            std::string_view value;
            if (argument == "--done") {
                if (i + 1 >= argc) {
                    problem = "option --done needs a directory";
                    return false;
                }
                value = argv[++i];
            } else {
                value = argument.substr(7);
            }
            if (value.empty()) {
                problem = "option --done needs a directory";
                return false;
            }
            line.doneDirectory = std::string(value);
        } else {
            problem = "unknown option " + std::string(argument);
            return false;
        }
    }
    return true;
}

std::string UsageText() {
    return "Usage: quillox [--keywords] [--done DIR] [--] [configuration-file]\n"
           "       quillox --help | --version\n"
           "Announces the files of the tickets in the ticket directory in one packet\n"
           "in the inbound directory; the configuration file is quillox.cfg unless named.\n"
           "  -k, --keywords  read tickets by their keywords, in any order\n"
           "      --done DIR  after the packet is out, move the tickets it announced\n"
           "                  (and their files) into DIR\n"
           "  -h, --help      show this text\n"
           "  -V, --version   show the version\n";
}

std::string VersionText() { return "quillox 1.3\n"; }

}  // namespace poster
