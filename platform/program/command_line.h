// The rules that both programs' command lines follow: options come first
// ("--" ends them), then plain parameters; every program answers --help
// (-h) and --version (-V); an option that the program does not know, one
// without its value, or one after a plain parameter is a usage error.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The exit code of a command line that names no run (EX_USAGE: no DOS
// error number takes it, so it cannot be mistaken for a run's own code).
constexpr int UsageError = 64;

struct CommandLineWords {
    bool help = false;
    bool version = false;
    std::vector<std::string> parameters;  // the plain parameters, in order
};

// The value of an option as "--name VALUE" or "--name=VALUE".
class OptionValues {
public:
    OptionValues(int argc, const char* const* argv, int& index) : argc_(argc), argv_(argv), index_(index) {}

    // True when argument is the option, with or without "=VALUE".
    static bool Named(std::string_view argument, std::string_view option);
    // The option's value; false, with what is missing in problem, when it
    // has none (what names the value: "a directory").
    bool Take(std::string_view option, std::string_view what, std::string_view& value, std::string& problem);

private:
    int argc_;
    const char* const* argv_;
    int& index_;
};

enum class OptionRead { Taken, NotOurs, Bad };

// A program's own options: Taken when argument is one (its value taken
// through values), NotOurs when it is none, Bad with problem set when its
// value is wrong.
using OwnOptions = std::function<OptionRead(std::string_view argument, OptionValues& values, std::string& problem)>;

// Reads argv by these rules. parametersAre names the plain parameters in
// the message for an option after them ("the configuration file's name").
// False, with what is wrong in problem, for a usage error.
bool ReadCommandLine(int argc, const char* const* argv, std::string_view parametersAre, const OwnOptions& own,
                     CommandLineWords& words, std::string& problem);

}  // namespace platform
