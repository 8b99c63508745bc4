// The installer's command line: --help and --version, nothing else. It
// reads no setting from it, so plain parameters are ignored, as they always
// were; options come before them.
#pragma once

#include "platform/program/command_line.h"

#include <string>

namespace installer {

struct CommandLine {
    bool help = false;
    bool version = false;
};

// The exit code of a command line that names no run.
constexpr int UsageError = platform::UsageError;

// Reads argv into line. False, with what is wrong in problem, for an
// unknown option or an option after a plain parameter.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& line, std::string& problem);

std::string UsageText();
std::string VersionText();

}  // namespace installer
