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
    std::string configName;  // empty when not given
};

// The exit code of a command line that names no run.
constexpr int UsageError = platform::UsageError;
// The sizes --split takes, in kilobytes.
constexpr unsigned MinSplitKilobytes = 4;
constexpr unsigned MaxSplitKilobytes = 64;

// Reads argv into line. False, with what is wrong in problem, for an
// unknown option, an option without its value, or an option after the
// configuration file's name.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem);

std::string UsageText();
std::string VersionText();

}  // namespace poster
