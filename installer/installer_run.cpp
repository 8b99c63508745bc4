/*
 * Takes the user from the welcome picture through an optional menu to the questions and the
 * closing box. Defaults are set before the search for quillox.cfg: a found file is loaded over
 * them and asked about at once, otherwise the menu decides whether files are installed first. The
 * steps share the page of the screen, InstallerConfig and screen::EditKey, so their order matters.
 */
#include "installer/installer_run.h"

#include "installer/entries.h"
#include "installer/file_installation.h"
#include "installer/images.h"
#include "installer/prompt_panel.h"
#include "installer/questionnaire.h"
#include "platform/console/bios.h"
#include "platform/console/console.h"
#include "platform/text/box_chars.h"
#include "screen/screen.h"

#include <cstring>
#include <string>

namespace installer {

namespace {

// The text page the images are copied into, found once and kept.
std::uint8_t* ImageScreen = nullptr;

void FindImageScreen() { ImageScreen = platform::FindVideoBuffer().memory; }

// Copies a whole page straight into video memory, so the buffer must hold at least image.size()
// bytes. The search here serves a call made before RunInstaller has found the page.
void ShowImage(const ScreenImage& image) {
    if (ImageScreen == nullptr) FindImageScreen();
    std::memcpy(ImageScreen, image.data(), image.size());
}

// A line of the closing box: the text between two double verticals.
std::string BoxedLine(const std::string& margin, const std::string& text) {
    return margin + platform::BoxRun(platform::DoubleVertical) + text + platform::BoxRun(platform::DoubleVertical);
}

// A border of the closing box: two corners or tees and the line between.
std::string BoxBorder(const std::string& margin, unsigned char left, unsigned char line, unsigned char right) {
    // 58 cells of line and two corners make 60, the width of a BoxedLine whose text is 58
    // characters; any other text length would break the right edge.
    return margin + platform::BoxRun(left) + platform::BoxRun(line, 58) + platform::BoxRun(right);
}

void WriteClosingBox() {
    const std::string margin(10, ' ');
    const std::string top =
        BoxBorder(margin, platform::DoubleTopLeft, platform::DoubleHorizontal, platform::DoubleTopRight);
    const std::string separator =
        BoxBorder(margin, platform::DoubleTeeRightSingle, platform::SingleHorizontal, platform::DoubleTeeLeftSingle);
    const std::string bottom =
        BoxBorder(margin, platform::DoubleBottomLeft, platform::DoubleHorizontal, platform::DoubleBottomRight);
    const std::string blankLine = BoxedLine(margin, std::string(58, ' '));
    static constexpr char Notice[] = "Run quillox after each mail session to announce files.  ";
    // sizeof counts the terminating zero, hence the minus one; 56 characters and the blank added
    // on each side give the 58 between the verticals.
    static_assert(sizeof Notice - 1 == 56, "the notice fills the box");
    const std::string notice = Notice;
    platform::TextColor(platform::LightGray);
    platform::TextBackground(platform::Black);
    platform::ClrScr();
    platform::WriteLn();
    platform::WriteLn();
    platform::WriteLn(top);
    platform::WriteLn(blankLine);
    platform::WriteLn(BoxedLine(margin, " Quillox's installation program has sucessfully completed "));
    platform::WriteLn(BoxedLine(margin, " " + notice + " "));
    platform::WriteLn(blankLine);
    platform::WriteLn(separator);
    platform::WriteLn(blankLine);
    platform::WriteLn(margin);
    platform::WriteLn(blankLine);
    platform::WriteLn(bottom);
    platform::WriteLn();
}

}  // namespace

// Draws the menu and waits for a valid digit, which it returns and also leaves in screen::EditKey.
unsigned char MainMenu() {
    platform::Window(11, 9, 70, 20);
    platform::TextColor(platform::White);
    platform::TextBackground(platform::Blue);
    platform::ClrScr();
    platform::Window(1, 1, 80, 25);
    // The blue area covers columns 11 to 70 and the frame 12 to 69, so one blue column stays
    // outside the frame on each side.
    DrawSingleBox(12, 9, 69, 20, NoSeparator);
    platform::TextBackground(platform::Black);
    platform::GotoXY(13, 21);
    platform::Write(std::string(59, ' '));
    // The shadow's right part, two columns wide, starts a row below the box's top (row 10 against
    // 9) and ends on the row of the bottom strip.
    for (int row = 10; row <= 21; ++row) {
        platform::GotoXY(71, row);
        platform::Write("  ");
    }
    platform::TextBackground(platform::Blue);
    platform::TextColor(platform::Yellow);
    platform::GotoXY(16, 11);
    platform::Write(" (1) --  First time installation of Quillox.");
    platform::GotoXY(16, 13);
    platform::Write(" (2) --  Re-configure Quillox to new parameters.");
    platform::GotoXY(16, 15);
    platform::Write(" (3) --  Exit install and return to Dos.");
    platform::GotoXY(26, 18);
    platform::Write(" Please Select 1, 2 or 3  ? ");
    ShowCursor();
    screen::EditKey = 0;
    do {
        screen::EditKey = ReadUpperKey();
        if (screen::EditKey < '1' || screen::EditKey > '3') RefuseKey();
        else platform::WriteChar(screen::EditKey);
    } while (screen::EditKey < '1' || screen::EditKey > '3');
    // Wipes the menu, so that the panels that follow stand on the plain background.
    ShowImage(MenuBackground);
    return screen::EditKey;
}

void RunInstaller() {
    platform::Window(1, 1, 80, 25);
    // ClosingWords takes an empty name to mean that nothing was saved.
    SavedConfigurationName.clear();
    SetConfigDefaults();
    FindImageScreen();
    ShowImage(WelcomeScreen);
    HideCursor();
    while (!platform::KeyPressed()) {
    }
    // Takes the key that ended the wait, which the menu or the first question would otherwise read
    // as its answer.
    platform::ReadKey();
    ShowImage(MenuBackground);
    if (FileExists("quillox.cfg")) {
        LoadConfiguration();
        RunQuestionnaire();
    } else {
        unsigned char choice = MainMenu();
        if (choice == '2') {
            RunQuestionnaire();
        } else if (choice == '1') {
            // Must come before the questions: it sets InstallDir, the directory where the
            // configuration is then saved. Choice 2 keeps the default, the current directory.
            InstallFiles();
            RunQuestionnaire();
        }
    }
    WriteClosingBox();
}

}  // namespace installer
