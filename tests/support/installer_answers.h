// Typing at the installer on tmux the way a sysop finishes a questionnaire.
#pragma once

#include "tests/support/tmux.h"

namespace testing_support {

// Accepts every question after the BBS name as it stands, answers "n" to
// re-dating and "y" to saving.
void KeepTheRemainingAnswersAndSave(TmuxSession& tmux);

}  // namespace testing_support
