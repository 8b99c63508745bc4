/*
 * Walks through the tail of a questionnaire shown in tmux, waiting for each question before
 * pressing Enter on it. Each wait failure ends only this helper, since a gtest ASSERT returns from
 * the function it stands in, so the caller runs on.
 */
#include "tests/support/installer_answers.h"

#include <gtest/gtest.h>

namespace testing_support {

void KeepTheRemainingAnswersAndSave(TmuxSession& tmux, std::string_view from) {
    bool reached = false;
    for (const char* question : {"Enter the origin node address", "Enter the destination nodes address",
                                 "Enter the name for the echo area", "Enter the name of the originator",
                                 "Enter the Origin line", "Enter the 1st of the 2", "Enter the 2nd of the 2"}) {
        // Stays true once matched: starting from "Enter the Origin line" presses Enter three
        // times.
        reached = reached || from == question;
        if (!reached) continue;
        ASSERT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
        tmux.SendKeys("Enter");
    }
    ASSERT_TRUE(tmux.WaitFor("Do you wish to reset the date of incoming file (y/n)")) << tmux.Capture();
    tmux.SendKeys("n", true);
    ASSERT_TRUE(tmux.WaitFor("Do you wish to save this configuration (y/n)")) << tmux.Capture();
    tmux.SendKeys("y", true);
}

}  // namespace testing_support
