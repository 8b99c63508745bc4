// The steps of RunCommandShell that build the interpreter's environment,
// for the unit and its tests.
#pragma once

#include "platform/text/text.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace shell {

// The largest environment DOS itself allows: ordinary Linux login
// environments (a stock LS_COLORS alone is about 1.5 KB) fit.
constexpr std::size_t EnvSize = 32768;

extern platform::Text<255> ComspecPath;
extern std::array<std::uint8_t, 2> CommandTail;
// The prompt in the locale's character set: a UTF-8 glyph of the box takes
// three bytes where code page 437 takes one.
constexpr std::size_t PromptVariableSize = 1023;
extern platform::Text<PromptVariableSize> PromptVariable;
extern std::array<std::uint8_t, EnvSize> EnvCopy;
// Index (from 0) just after the last copied byte of EnvCopy.
extern std::int32_t EnvEnd;

void MakePromptVariable(std::string_view message);
void ClearEnvCopy();
// False when the environment is larger than EnvCopy; nothing is written
// past it.
bool CopyEnvironment(const std::vector<std::uint8_t>& environment);
// Removes the old prompt variable and appends PromptVariable; false when
// that does not fit.
bool ReplacePrompt();

}  // namespace shell
