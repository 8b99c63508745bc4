// The installer's main sequence and its menu.
#pragma once

namespace installer {

// The whole run, from the welcome screen to the closing box.
void RunInstaller();
// "1", "2" or "3".
unsigned char MainMenu();

}  // namespace installer
