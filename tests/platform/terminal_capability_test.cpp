// Whether TERM names a terminal that places its cursor, asked of terminfo:
// entries compiled for the test, and those every system ships.
#include "platform/terminal/terminal_capability.h"
#include "tests/support/tmux.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;
using namespace testing_support;

// The two compiled entries differ in what matters here: sysop-ansi has cup, the cursor addressing
// string, and sysop-glass has none.
TEST(TerminalRefusal, OnlyATerminalThatPlacesItsCursorIsTaken) {
    TempDir dir;
    ASSERT_TRUE(CompileTerminfo(dir / "terminfo",
                                "sysop-ansi|a terminal that places its cursor,\n"
                                "\tcols#80, lines#24,\n\tclear=\\E[H\\E[2J, cup=\\E[%i%p1%d;%p2%dH,\n"
                                "sysop-glass|a terminal without cursor addressing,\n"
                                "\tcols#80, lines#24,\n\tclear=^L, cr=\\r,\n"));
    // Set before the first lookup, so that the sysop entries are found. The names dumb, xterm and
    // linux are not compiled here and must come from the system's own entries.
    ScopedVariable terminfo("TERMINFO", (dir / "terminfo").c_str());
    struct Case {
        const char* term;
        const char* refusal;  // what the line says; empty: taken
    } cases[] = {
        {"sysop-ansi", ""},
        {"sysop-glass", "TERM=sysop-glass cannot place its cursor; "},
        {"dumb", "TERM=dumb cannot place its cursor; "},
        {"xterm", ""},
        {"linux", ""},
        {"no-such-terminal", "TERM=no-such-terminal is not in this system's terminfo; "},
        {"", "TERM is not set; "},
        {nullptr, "TERM is not set; "},
        {"bad\x1b[2Jname", "TERM=bad?[2Jname is not in this system's terminfo; "},
    };
    for (const Case& c : cases) {
        std::string refusal = TerminalRefusal(c.term);
        const char* name = c.term ? c.term : "unset";
        // Every string starts with an empty prefix, so a terminal that is taken needs a comparison
        // of its own.
        if (*c.refusal == '\0') {
            EXPECT_EQ(refusal, "") << name;
            continue;
        }
        EXPECT_TRUE(refusal.starts_with(c.refusal)) << name << ": " << refusal;
        EXPECT_NE(refusal.find("needs a terminal with cursor addressing"), std::string::npos) << name;
        // The refusal has to stay one line. The last row also puts an ESC into TERM, which must
        // come back as "?".
        EXPECT_EQ(refusal.find('\n'), std::string::npos) << name;
    }
}
