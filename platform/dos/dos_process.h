// The program's environment as DOS hands it over, and load-and-execute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// NAME=value texts, each ended by a zero byte, then one more zero byte.
// DOS always provides COMSPEC; where the host does not set it, the user's
// shell ($SHELL, else /bin/sh) stands in for the command interpreter.
std::vector<std::uint8_t> DosEnvironment();

// The value of a variable of DosEnvironment, empty when it is missing.
std::string GetEnvironmentValue(std::string_view name);

// The number of the user the program runs as: the owner of what it makes.
std::uint32_t RunningUserId();

// The largest block of memory that could be taken, in bytes.
std::size_t LargestFreeMemoryBlock();

// Runs a program with an environment block (as above) and an empty command
// line, and waits until it ends. The console's backend hands the terminal
// over and takes it back. The DOS error number of a failed start, else 0.
int LoadAndExecute(std::string_view dosProgram, const std::uint8_t* environment, std::size_t environmentSize);

}  // namespace platform
