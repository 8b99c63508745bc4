// The DOS shell unit: runs the command interpreter named by COMSPEC with a
// prompt that carries a message, and comes back when it ends.
#pragma once

#include <string_view>

namespace shell {

// False when the environment with the new prompt does not fit into its
// 32,768 bytes: then nothing is started.
bool RunCommandShell(std::string_view message);

}  // namespace shell
