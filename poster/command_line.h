// The poster's command line: options first, then the configuration file's
// name; further plain parameters are ignored.
#pragma once

#include "platform/program/command_line.h"

#include <string>

namespace poster {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool keywords = false;        // --keywords, -k: the default, accepted
    bool positional = false;      // --positional
    std::string sequenceFile;     // --sequence FILE; empty when not given
    bool kludges = false;         // --kludges
    unsigned splitKilobytes = 0;  // --split KB; 0 when not given
    std::string doneDirectory;    // --done DIR; empty when not given
    std::string logName;          // --log FILE; empty when not given
    std::string linksName;        // --links FILE; empty when not given
    bool quiet = false;           // --quiet, -q
    bool dryRun = false;          // --dry-run, -n
    std::string configName;       // empty when not given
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
