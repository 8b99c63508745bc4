#include "poster/command_line.h"

#include <string_view>

namespace poster {

namespace {

bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// The value of an option: the next argument, or the text after "=". What
// names the value in the message when there is none.
bool OptionValue(std::string_view option, std::string_view what, int argc, const char* const* argv, int& i,
                 std::string_view& value, std::string& problem) {
    std::string_view argument = argv[i];
    if (argument.size() > option.size() && argument[option.size()] == '=') {
        value = argument.substr(option.size() + 1);
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        value = {};
    }
    if (!value.empty()) return true;
    problem = "option " + std::string(option) + " needs " + std::string(what);
    return false;
}

bool IsOptionNamed(std::string_view argument, std::string_view option) {
    return argument == option || (argument.starts_with(option) && argument.size() > option.size() &&
                                  argument[option.size()] == '=');
}

bool SplitSize(std::string_view value, unsigned& kilobytes, std::string& problem) {
    unsigned number = 0;
    bool digits = !value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) number = static_cast<unsigned>(std::stoul(std::string(value)));
    if (!digits || number < MinSplitKilobytes || number > MaxSplitKilobytes) {
        problem = "option --split takes " + std::to_string(MinSplitKilobytes) + " to " +
                  std::to_string(MaxSplitKilobytes) + " (kilobytes), not " + std::string(value);
        return false;
    }
    kilobytes = number;
    return true;
}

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
        } else if (argument == "--kludges") {
            line.kludges = true;
        } else if (IsOptionNamed(argument, "--done")) {
            std::string_view value;
            if (!OptionValue("--done", "a directory", argc, argv, i, value, problem)) return false;
            line.doneDirectory = std::string(value);
        } else if (IsOptionNamed(argument, "--split")) {
            std::string_view value;
            if (!OptionValue("--split", "a size in kilobytes", argc, argv, i, value, problem)) return false;
            if (!SplitSize(value, line.splitKilobytes, problem)) return false;
        } else {
            problem = "unknown option " + std::string(argument);
            return false;
        }
    }
    return true;
}

std::string UsageText() {
    return "Usage: quillox [--keywords] [--done DIR] [--kludges] [--split KB] [--] [configuration-file]\n"
           "       quillox --help | --version\n"
           "Announces the files of the tickets in the ticket directory in one packet\n"
           "in the inbound directory; the configuration file is quillox.cfg unless named.\n"
           "  -k, --keywords  read tickets by their keywords, in any order\n"
           "      --done DIR  after the packet is out, move the tickets it announced\n"
           "                  (and their files) into DIR\n"
           "      --kludges   give every message MSGID, PID, TZUTC and CHRS lines\n"
           "                  (and INTL for netmail), and the packet its zones\n"
           "      --split KB  write an area whose message would exceed KB kilobytes\n"
           "                  (4 to 64) as several messages\n"
           "  -h, --help      show this text\n"
           "  -V, --version   show the version\n";
}

std::string VersionText() { return "quillox 1.3\n"; }

}  // namespace poster
