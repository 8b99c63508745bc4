/*
 * Runs the command interpreter in a copy of the current environment whose PROMPT variable carries
 * the caller's message. The copy is cleared, filled and then given the new prompt, in that order.
 * EnvEnd links the last two steps: copying sets it to the length used, and the replacement cuts
 * out the old variable and appends at the new end.
 */
#include "shell/dos_shell.h"

#include "platform/dos/dos_process.h"
#include "platform/program/dos_error.h"
#include "shell/dos_shell_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace shell {

platform::Text<255> ComspecPath;
std::array<std::uint8_t, 2> CommandTail{};
platform::Text<PromptVariableSize> PromptVariable;
std::array<std::uint8_t, EnvSize> EnvCopy{};
std::int32_t EnvEnd = 0;

void MakePromptVariable(std::string_view message) {
    PromptVariable = "PROMPT=$m";
    PromptVariable += message;
    PromptVariable += "$_$p$g";
    // The first zero ends the variable, the second is the empty text that ends the whole
    // environment.
    PromptVariable.append(static_cast<unsigned char>(0));
    PromptVariable.append(static_cast<unsigned char>(0));
}

void ClearEnvCopy() { EnvCopy.fill(0); }

bool CopyEnvironment(const std::vector<std::uint8_t>& environment) {
    // Everything up to the empty text that ends the environment.
    std::size_t length = 0;
    while (length < environment.size() && environment[length] != 0) {
        while (length < environment.size() && environment[length] != 0) ++length;
        ++length;  // its zero byte
    }
    // Nothing has been written yet, so on failure EnvCopy and EnvEnd keep their values. The length
    // leaves out the closing empty text: "A=1" and "B=2" with their zero bytes make 8.
    if (length > EnvCopy.size()) return false;
    std::copy(environment.begin(), environment.begin() + static_cast<std::ptrdiff_t>(length), EnvCopy.begin());
    EnvEnd = static_cast<std::int32_t>(length);
    return true;
}

bool ReplacePrompt() {
    static constexpr char Prompt[] = "PROMPT=";
    const std::size_t promptLength = sizeof Prompt - 1;
    std::size_t end = static_cast<std::size_t>(EnvEnd);
    // Variables start at 0 or after a zero byte; the first one named PROMPT.
    // Only a whole name counts: MYPROMPT=... is another variable.
    for (std::size_t s = 0; s + promptLength <= end; ++s) {
        if (s > 0 && EnvCopy[s - 1] != 0) continue;
        if (std::memcmp(EnvCopy.data() + s, Prompt, promptLength) != 0) continue;
        std::size_t e = s;
        while (e < end && EnvCopy[e] != 0) ++e;
        // Takes the zero byte along: "PROMPT=$p$g" removes 12 bytes, so an end of 20 becomes 8.
        std::size_t removed = std::min(e + 1, end) - s;
        std::memmove(EnvCopy.data() + s, EnvCopy.data() + s + removed, end - s - removed);
        // Clears the bytes vacated by the move, which still hold the old tail.
        std::fill(EnvCopy.begin() + static_cast<std::ptrdiff_t>(end - removed),
                  EnvCopy.begin() + static_cast<std::ptrdiff_t>(end), 0);
        end -= removed;
        break;
    }
    // Marks where the new prompt begins, not where it ends.
    EnvEnd = static_cast<std::int32_t>(end);
    if (end + PromptVariable.size() > EnvCopy.size()) return false;
    std::memcpy(EnvCopy.data() + end, PromptVariable.view().data(), PromptVariable.size());
    return true;
}

bool RunCommandShell(std::string_view message) {
    ComspecPath = platform::GetEnvironmentValue("COMSPEC");
    ComspecPath.append(static_cast<unsigned char>(0));
    CommandTail = {0x00, 0x0D};
    MakePromptVariable(message);
    ClearEnvCopy();
    if (!CopyEnvironment(platform::DosEnvironment()) || !ReplacePrompt()) return false;
    // Too little memory leaves by an exception, not by the false that reports an environment that
    // does not fit.
    if (platform::LargestFreeMemoryBlock() <= EnvSize) throw platform::ProgramExit{0};
    // Drops the zero byte appended above, since the string carries its own length.
    std::string program(ComspecPath.view().substr(0, ComspecPath.size() - 1));
    platform::LoadAndExecute(program, EnvCopy.data(), EnvCopy.size());
    return true;
}

}  // namespace shell
