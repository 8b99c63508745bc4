#include "installer/shell_to_dos.h"

#include "installer/prompt_panel.h"
#include "platform/console/console.h"
#include "platform/text/box_chars.h"
#include "platform/text/screen_text.h"
#include "screen/screen.h"
#include "shell/dos_shell.h"

#include <string>

namespace installer {

namespace {

using platform::BoxRun;

const std::string BoxTop =
    BoxRun(platform::SingleTopLeft) + BoxRun(platform::SingleHorizontal, 66) + BoxRun(platform::SingleTopRight);
const std::string ShellNotice = " Install quillox shell, enter 'EXIT' to return to install program ";
const std::string BoxText = BoxRun(platform::SingleVertical) + ShellNotice + BoxRun(platform::SingleVertical);
const std::string BoxBottom =
    BoxRun(platform::SingleBottomLeft) + BoxRun(platform::SingleHorizontal, 66) + BoxRun(platform::SingleBottomRight);

}  // namespace

void ShellToDos() {
    screen::SaveScreen();
    platform::ClrScr();
    // A POSIX shell does not show PROMPT, so the box is on the screen too.
    platform::WriteLn(BoxTop);
    platform::WriteLn(BoxText);
    platform::WriteLn(BoxBottom);
    platform::PresentPage();
    // The prompt reaches a Linux shell's environment: in the locale's own
    // character set, as the screen shows text.
    const platform::ScreenCharset& charset = platform::LocaleCharset();
    bool started = shell::RunCommandShell(charset.Characters(BoxTop + "$_" + BoxText + "$_" + BoxBottom));
    screen::RestoreScreen();
    if (started) return;
    // The environment did not fit: say so in the panel; the same text is
    // then edited again.
    ShowMessageDuringEntry("The environment is too large to start the shell", MessagePauseMs);
}

}  // namespace installer
