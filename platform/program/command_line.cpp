/*
 * Sorts the words of argv, in one pass from index 1, into plain parameters, the common switches
 * and options offered to the program's own callback. OptionValues shares the loop's index by
 * reference, so a value the callback takes from the next word is passed over by the loop. The
 * first error ends the pass, with its message in problem.
 */
#include "platform/program/command_line.h"

namespace platform {

namespace {

// A lone "-" is a plain parameter.
bool IsOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

}  // namespace

bool OptionValues::Named(std::string_view argument, std::string_view option) {
    return argument == option ||
           (argument.starts_with(option) && argument.size() > option.size() && argument[option.size()] == '=');
}

bool OptionValues::Take(std::string_view option, std::string_view what, std::string_view& value, std::string& problem) {
    std::string_view argument = argv_[index_];
    if (argument.size() > option.size() && argument[option.size()] == '=') {
        // Only the "=" right after the option's name splits: "--out=a=b" gives "a=b" for "--out".
        value = argument.substr(option.size() + 1);
    } else if (index_ + 1 < argc_) {
        // Takes the next word even when it starts with "-".
        value = argv_[++index_];
    } else {
        value = {};
    }
    // "--out=" fails just as a missing value does.
    if (!value.empty()) return true;
    problem = "option " + std::string(option) + " needs " + std::string(what);
    return false;
}

bool ReadCommandLine(int argc, const char* const* argv, std::string_view parametersAre, const OwnOptions& own,
                     CommandLineWords& words, std::string& problem) {
    words = CommandLineWords{};
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (optionsEnded || !IsOption(argument)) {
            words.parameters.emplace_back(argument);
            continue;
        }
        // Not reached once "--" was seen, so later words may start with "-".
        if (!words.parameters.empty()) {
            problem = "option " + std::string(argument) + " after " + std::string(parametersAre);
            return false;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            words.help = true;
            continue;
        }
        if (argument == "--version" || argument == "-V") {
            words.version = true;
            continue;
        }
        OptionValues values(argc, argv, i);
        OptionRead read = own ? own(argument, values, problem) : OptionRead::NotOurs;
        if (read == OptionRead::Bad) return false;
        if (read == OptionRead::NotOurs) {
            problem = "unknown option " + std::string(argument);
            return false;
        }
    }
    return true;
}

}  // namespace platform
