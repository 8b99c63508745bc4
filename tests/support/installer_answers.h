// Typing at the installer on tmux the way a sysop finishes a questionnaire.
#pragma once

#include "tests/support/tmux.h"

#include <string_view>

namespace testing_support {

// Accepts every question after the BBS name (or from the question named)
// as it stands, answers "n" to re-dating and "y" to saving.
void KeepTheRemainingAnswersAndSave(TmuxSession& tmux, std::string_view from = "Enter the origin node address");

}  // namespace testing_support
