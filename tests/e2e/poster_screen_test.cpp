// What the poster shows of text from outside (tickets, ticket names,
// configuration values) on a shared host: visible characters in the
// locale's own character set, never a control sequence; the packet keeps
// its bytes. And the signals a shell or a pipe sends: a run that a signal
// ends leaves nothing behind, a signal ignored by whoever started the
// poster stays ignored.
#include "tests/e2e/poster_node.h"
#include "tests/support/tmux.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Bytes another node may put into a ticket, each at most 12 long so that
// it fits every field whole, and how the poster must show them. A ticket
// whose texts are all UTF-8 goes into the message in code page 437 (what
// that lacks, a C1 control or a right-to-left override, as "?": inPacket)
// and shows as that; a name (the ticket's own, a directory, a
// configuration value) is code page 437 and shows as such (nameInC,
// nameInUtf8).
struct Hostile {
    const char* name;
    std::string bytes;
    std::string inC;     // ASCII
    std::string inUtf8;  // the code page 437 glyphs, or the UTF-8 text
    std::string nameInC = inC;
    std::string nameInUtf8 = inUtf8;
    std::string inPacket = bytes;
};

const Hostile kHostile[] = {
    {"CSI sequences", "\x1B[2J\x1B[1m", "?[2J?[1m", "←[2J←[1m"},
    {"an OSC window title", "\x1B]0;own\x07", "?]0;own?", "←]0;own•"},
    {"an OSC clipboard write", "\x1B]52;c;SGk=\x07", "?]52;c;SGk=?", "←]52;c;SGk=•"},
    {"BEL and DEL",
     "a\x07\x7F"
     "b",
     "a??b", "a•⌂b"},
    {"backspace, tab and form feed", "x\x08\x09\x0Cy", "x???y", "x◘○♀y"},
    {"the 8-bit CSI",
     "\x9B"
     "2J\x9B"
     "1m",
     "?2J?1m", "¢2J¢1m"},
    {"other C1 bytes", "\x90\x9D\x9C\x85\x8D", "?????", "É¥£àì"},
    {"code page 437 letters", "M\x81nchen", "M?nchen", "München"},
    {"letters that ASCII lacks",
     "Stra\xE1"
     "e \xA4",
     "Stra?e ?", "Straße ñ"},
    {"box characters", "\xC9\xCD\xBB\xBA\xC4\xB3\xC5", "+=+|-|+", "╔═╗║─│┼"},
    {"UTF-8 letters",
     "Gr\xC3\xBC\xC3\x9F"
     "e",
     "Gr??e", "Grüße", "Gr+++?e", "Gr├╝├ƒe",
     "Gr\x81\xE1"
     "e"},
    {"a UTF-8 letter", "Caf\xC3\xA9", "Caf?", "Café", "Caf+?", "Caf├⌐", "Caf\x82"},
    {"a C1 control as UTF-8 and an escape",
     "\xC2\x9B"
     "2J\x1B[1m\xC3\xA9",
     "?2J?[1m?", "?2J←[1mé", "+?2J?[1m+?", "┬¢2J←[1m├⌐", "?2J\x1B[1m\x82"},
    {"a right-to-left override as UTF-8",
     "\xE2\x80\xAE"
     "exe.txt",
     "?exe.txt", "?exe.txt", "???exe.txt", "ΓÇ«exe.txt", "?exe.txt"},
};

// The first byte of the screen that a terminal would take for a control,
// shown with what precedes it; empty when there is none. CR LF is the line
// end; in ASCII nothing above 7Fh may appear, in UTF-8 no C1 character
// (C2h 80h..9Fh).
std::string FirstControlByte(const std::string& output, bool ascii) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(output[i]);
        if (output.compare(i, 2, "\r\n") == 0) {
            ++i;
            continue;
        }
        bool c1 = b == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) < 0xA0;
        if (b < 0x20 || b == 0x7F || (ascii && b > 0x7F) || (!ascii && c1))
            return "byte " + std::to_string(b) + " after \"" + output.substr(i > 40 ? i - 40 : 0, i > 40 ? 40 : i) +
                   "\"";
    }
    return {};
}

// The two locales that matter: the C locale of cron and mailers, and UTF-8.
struct Locale {
    const char* name;
    bool ascii;
    std::string shown;      // how the hostile bytes show there
    std::string nameShown;  // the same bytes in a name
};

std::vector<Locale> BothLocales(const Hostile& h) {
    return {{"C", true, h.inC, h.nameInC}, {"C.UTF-8", false, h.inUtf8, h.nameInUtf8}};
}

const std::string kAsciiRule = "+" + std::string(48, '=') + "+";

// 800 announcements of long descriptions: what the poster shows while it
// writes the packet is several times what a pipe holds (64 KiB), so a
// reader that stops at the first "Received in area" line meets the poster
// with its packet half written.
constexpr int kFiles = 800;

void AddManyTickets(PosterNode& node) {
    PosterSetup setup;
    setup.inboundDir = node.inbound().string() + "/";
    setup.ticDir = node.tic().string() + "/";
    node.WriteConfig(setup);
    for (int i = 0; i < kFiles; ++i)
        node.AddTicket(std::to_string(i) + ".tic", "files", "F.ZIP", std::string(250, 'd'), i);
}

// The reader of the poster's screen: it reads up to the first area line
// (the packet is being written then) and goes on as told.
const std::string kReadToTheFirstArea =
    "while IFS= read -r line; do case $line in *'Received in area'*) break;; esac; done";

// The poster with its screen on a FIFO that the reader empties; the trap
// is set before the exec, as nohup or a shell's background job would.
// faketime reports a program that a signal ended as exit code 1, so these
// runs keep the real clock and the shell sees how the poster ended.
RunResult RunWithReader(const PosterNode& node, const std::string& trap, const std::string& readerThen) {
    std::string script = trap + " mkfifo screen; { " + kReadToTheFirstArea + "; " + readerThen +
                         " } < screen & exec > screen; exec " + QUILLOX_BIN;
    // The shell's word on a signal ("Hangup") goes nowhere; its exit code tells.
    return RunIn(node.root(), "exec 2>/dev/null && env LC_ALL=C sh -c " + ShellQuote(script));
}

// The signals at their defaults while it lives, whatever the test runner
// was started with, so that only the test's own trap ignores one.
class DefaultSignals {
public:
    DefaultSignals() {
        for (std::size_t i = 0; i < kCount; ++i) old_[i] = std::signal(kSignals[i], SIG_DFL);
    }
    ~DefaultSignals() {
        for (std::size_t i = 0; i < kCount; ++i) std::signal(kSignals[i], old_[i]);
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    static constexpr std::size_t kCount = std::size(kSignals);
    void (*old_[kCount])(int);
};

}  // namespace

TEST(PosterScreen, HostileTicketBytesShowAsVisibleCharactersAndThePacketHasThemInItsSet) {
    for (const Hostile& h : kHostile) {
        PosterNode node;
        node.WriteConfig({});
        // Every field that reaches the screen, and the ticket's own name.
        const std::string ticketName = "t" + h.bytes + ".tic";
        WriteFile(node.tic() / ticketName, "Area " + h.bytes + "\r\nOrigin " + h.bytes + "\r\nFrom 1:1/1\r\nFile " +
                                               h.bytes + "\r\nDesc " + h.bytes + " end\r\n");
        for (const Locale& locale : BothLocales(h)) {
            for (const std::string& packet : node.Packets()) std::filesystem::remove(node.inbound() / packet);
            RunResult run = node.Run("", "1991-01-05 14:37:09", locale.name);
            const std::string where = std::string(h.name) + " in " + locale.name;
            ASSERT_EQ(run.exitCode, 0) << where << "\n" << run.output;
            EXPECT_EQ(FirstControlByte(run.output, locale.ascii), "") << where;

            EXPECT_TRUE(HasLine(run.output, "Reading t" + locale.nameShown + ".tic from disk")) << where << "\n"
                                                                                                << run.output;
            EXPECT_TRUE(HasLine(run.output, "Received in area " + UpperCase(locale.shown))) << where << "\n"
                                                                                            << run.output;
            EXPECT_TRUE(HasLine(run.output, "Description :  " + locale.shown + " end")) << where << "\n" << run.output;
            EXPECT_NE(run.output.find("Filename    :  " + locale.shown + "  "), std::string::npos) << where;
            EXPECT_NE(run.output.find("Origin : " + locale.shown + "\r\n"), std::string::npos) << where;

            // The packet is for the tosser: code page 437 as it came, UTF-8
            // in code page 437.
            ASSERT_EQ(node.Packets(), std::vector<std::string>{"51070E05.pkt"}) << where;
            std::string packet = ReadFile(node.inbound() / "51070E05.pkt");
            EXPECT_NE(packet.find("Filename    :  " + h.inPacket + "  "), std::string::npos) << where;
            EXPECT_NE(packet.find("Origin : " + h.inPacket + "\r\nDescription :  " + h.inPacket + " end\r\n"),
                      std::string::npos)
                << where;
        }
    }
}

TEST(PosterScreen, Utf8TicketTextIsConvertedToTheLocalesSetWithQuestionMarksForWhatItLacks) {
    TempDir locales;
    for (const char* charmap : {"ISO-8859-1", "ISO-8859-15"})
        ASSERT_TRUE(BuildLocale(locales.path(), "fr_FR", charmap)) << "localedef (package locales) " << charmap;
    // Letters of code page 437 and beyond it, a box line, a character no
    // set of these has.
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e, Caf\xC3\xA9: 5 \xE2\x82\xAC \xE2\x95\x90 \xE2\x9C\x93";  // "Grüße, Café: 5 € ═ ✓"
    struct Case {
        const char* locale;
        bool fromLocpath;  // built above
        std::string shown;
    } cases[] = {
        {"C", false, "Gr??e, Caf?: 5 ? = ?"},
        {"C.UTF-8", false, "Grüße, Café: 5 € ═ ✓"},
        {"fr_FR.ISO-8859-1", true,
         "Gr\xFC\xDF"
         "e, Caf\xE9: 5 ? = ?"},
        {"fr_FR.ISO-8859-15", true,
         "Gr\xFC\xDF"
         "e, Caf\xE9: 5 \xA4 = ?"},
    };
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("A.TIC", "files", "F.ZIP", text, 1);
    for (const Case& c : cases) {
        std::string locale = std::string("env LC_ALL=") + c.locale;
        if (c.fromLocpath) locale += " LOCPATH=" + ShellQuote(locales.path().string());
        for (const std::string& packet : node.Packets()) std::filesystem::remove(node.inbound() / packet);
        // A message in UTF-8 keeps every character for the screen to convert.
        RunResult run = node.RunThrough(locale, "--charset UTF-8");
        ASSERT_EQ(run.exitCode, 0) << c.locale << "\n" << run.output;
        EXPECT_TRUE(HasLine(run.output, "Description :  " + c.shown)) << c.locale << "\n" << run.output;
        EXPECT_EQ(FirstControlByte(run.output, std::string_view(c.locale) == "C"), "") << c.locale;
        for (char b : run.output) {
            unsigned char byte = static_cast<unsigned char>(b);
            EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F && !std::string_view(c.locale).ends_with("UTF-8"))
                << c.locale << ": byte " << int(byte);
        }
    }
}

TEST(PosterScreen, HostileConfigurationValuesAndCommandLineShowAsVisibleCharacters) {
    for (const Hostile& h : kHostile) {
        PosterNode node;
        PosterSetup setup;
        setup.ticDir = "C:\\FD\\" + h.bytes + "\\";  // not there: the message names it
        node.WriteConfig(setup);
        for (const Locale& locale : BothLocales(h)) {
            const std::string where = std::string(h.name) + " in " + locale.name;
            RunResult noTickets = node.Run("", "1991-01-05 14:37:09", locale.name);
            RunResult noConfig = node.Run(ShellQuote("c" + h.bytes + ".cfg"), "1991-01-05 14:37:09", locale.name);
            EXPECT_EQ(noTickets.exitCode, 3) << where;  // no such ticket directory
            EXPECT_EQ(noConfig.exitCode, 2) << where;   // no such configuration
            for (const RunResult* run : {&noTickets, &noConfig}) {
                EXPECT_EQ(FirstControlByte(run->output, locale.ascii), "") << where;
            }
            EXPECT_TRUE(
                HasLine(noTickets.output, "No Tic files were found in directory :  C:\\FD\\" + locale.nameShown + "\\"))
                << where << "\n"
                << noTickets.output;
            EXPECT_TRUE(HasLine(noConfig.output, "The configuration file c" + locale.nameShown + ".cfg was not found"))
                << where << "\n"
                << noConfig.output;
            EXPECT_TRUE(node.Packets().empty()) << where;
        }
    }
}

TEST(PosterScreen, TheBannerIsAsciiLinesInTheCLocaleAndBoxCharactersInUtf8) {
    PosterNode node;
    node.WriteConfig({});
    const std::vector<std::string> ascii = {
        kAsciiRule, "|            Q U I L L O X   V 1 . 3             |",
        kAsciiRule, "|   Post information from your Tick file area    |",
        kAsciiRule, "|   Announces new files to your message tosser   |",
        kAsciiRule,
    };
    std::string doubleRule;
    for (int i = 0; i < 48; ++i) doubleRule += "═";
    const std::vector<std::string> boxes = {
        "╔" + doubleRule + "╗", "║            Q U I L L O X   V 1 . 3             ║",
        "╠" + doubleRule + "╣", "║   Post information from your Tick file area    ║",
        "╠" + doubleRule + "╣", "║   Announces new files to your message tosser   ║",
        "╚" + doubleRule + "╝",
    };
    struct Case {
        const char* locale;
        const std::vector<std::string>* banner;
    } cases[] = {{"C", &ascii}, {"POSIX", &ascii}, {"C.UTF-8", &boxes}};
    for (const Case& c : cases) {
        RunResult run = node.Run("", "1991-01-05 14:37:09", c.locale);
        std::vector<std::string> lines = SplitCrLf(run.output);
        ASSERT_GE(lines.size(), 9u) << c.locale;
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 9), *c.banner) << c.locale;
    }
}

TEST(PosterSignals, ASignalEndsTheRunCleanlyUnlessItWasIgnoredAtStart) {
    DefaultSignals defaults;
    struct Case {
        const char* name;
        std::string trap;
        std::string readerThen;  // after the first area line
        int exitCode;            // the shell's view: 128 + the signal for a run that it ended
    } cases[] = {
        {"a reader that closes early (PIPE)", "", "", 128 + SIGPIPE},
        {"PIPE ignored at start: the failed write is a disk write error", "trap '' PIPE;", "", 101},
        {"HUP", "", "kill -HUP $$; cat >/dev/null;", 128 + SIGHUP},
        {"HUP ignored at start (nohup)", "trap '' HUP;", "kill -HUP $$; cat >/dev/null;", 0},
        {"TERM", "", "kill -TERM $$; cat >/dev/null;", 128 + SIGTERM},
        {"INT ignored at start (a background job)", "trap '' INT;", "kill -INT $$; cat >/dev/null;", 0},
    };
    for (const Case& c : cases) {
        PosterNode node;
        AddManyTickets(node);
        RunResult run = RunWithReader(node, c.trap, c.readerThen);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        // Nothing but finished packets, and one exactly when the run says so.
        std::vector<std::string> inbound = ListDirectory(node.inbound());
        for (const std::string& entry : inbound)
            EXPECT_TRUE(entry.ends_with(".pkt") && entry.size() == 12) << c.name << ": " << entry;
        EXPECT_EQ(inbound.size(), c.exitCode == 0 ? 1u : 0u) << c.name;
        for (const std::string& packet : node.Packets()) {
            std::string bytes = ReadFile(node.inbound() / packet);
            EXPECT_TRUE(bytes.ends_with(std::string(2, '\0'))) << c.name;
            std::size_t files = 0;
            for (std::size_t at = bytes.find("Filename"); at != std::string::npos; at = bytes.find("Filename", at + 1))
                ++files;
            EXPECT_EQ(files, static_cast<std::size_t>(kFiles)) << c.name;
        }
    }
}
