// The poster's command line: options first, then the configuration file's
// name; further plain parameters are ignored.
#pragma once

#include "platform/program/command_line.h"
#include "poster/options.h"

#include <string>

namespace poster {

struct CommandLine {
    bool help = false;
    bool version = false;
    PosterOptions options;
    std::string configName;   // empty when not given
    bool positional = false;  // --positional given
};

// The exit code of a command line that names no run.
constexpr int UsageError = platform::UsageError;

// Reads argv into line, its options over the configuration's settings
// (an option wins over its setting; of two options that contradict each
// other the later wins, but --positional wins over --keywords). False, with
// what is wrong in problem, for an unknown option, an option without its
// value, or an option after the configuration file's name.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem,
                      const PosterOptions& settings = {});

// Once the settings are read too: --bad and --remove need --done (each
// as an option or a setting). False, with what is wrong in problem.
bool CheckDoneOptions(const PosterOptions& options, std::string& problem);

std::string UsageText();
std::string VersionText();

}  // namespace poster
