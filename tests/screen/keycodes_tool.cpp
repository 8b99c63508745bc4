// Shows a frame and the DOS codes of every key it reads, on the real
// terminal. The tmux tests drive it; Ctrl+Q ends it. With a file name as its
// parameter it writes its process number there first.
#include "platform/console/console.h"
#include "platform/terminal/terminal_console.h"
#include "screen/screen.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string Code(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03u", value);
    return text;
}

void Show(int row, const std::string& text) {
    platform::GotoXY(4, row);
    platform::Write(text + std::string(70 - text.size(), ' '));
}

// The frame, then every key's codes until Ctrl+Q.
void ShowKeyCodes() {
    platform::TextColor(platform::White);
    platform::TextBackground(platform::Blue);
    platform::ClrScr();
    screen::DrawDoubleBox(2, 2, 79, 23);
    platform::GotoXY(30, 2);
    platform::Write(" Key codes \xB3 Ctrl+Q ends ");
    platform::TextColor(platform::Yellow);
    int count = 0;
    Show(4, "Keys read: 0");
    for (;;) {
        while (!platform::KeyPressed()) {
        }
        unsigned char code = platform::ReadKey();
        std::string shown = Code(code);
        if (code == 0) shown += " " + Code(platform::ReadKey());
        if (code == 17) break;
        ++count;
        Show(4, "Keys read: " + std::to_string(count));
        Show(6, "Last: " + shown);
        if (code == 'b') {
            platform::Sound(440);
            platform::Delay(50);
            platform::NoSound();
        }
    }
    platform::TextColor(platform::LightGray);
    platform::TextBackground(platform::Black);
    Show(8, "Done.");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (FILE* f = std::fopen(argv[1], "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(getpid()));
            std::fclose(f);
        }
    }
    return platform::RunOnTerminal("keycodes", ShowKeyCodes);
}
