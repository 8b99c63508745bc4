// A --done run killed at the moment its packet takes its name, and what
// may happen before the next run: the next run finishes the moves when the
// packet was named and reads the tickets again when it was not, whatever
// else changed meanwhile, so that each file is announced exactly once and
// never moved unannounced.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testing_support;

namespace {

// The first entry of a directory whose name ends so.
std::filesystem::path EntryEnding(const std::filesystem::path& dir, const std::string& ending) {
    for (const std::string& entry : ListDirectory(dir))
        if (entry.ends_with(ending)) return dir / entry;
    return {};
}

// The owed packet that a record names (its second line: "PACKET path ...").
std::string OwedPacketOf(const std::filesystem::path& record) {
    std::string text = ReadFile(record);
    std::size_t at = text.find("\nPACKET ");
    if (at == std::string::npos) return {};
    at += 8;
    return text.substr(at, text.find(' ', at) - at);
}

}  // namespace

TEST(DoneRecovery, AKilledRunIsFinishedOrReadAgainWhateverHappensBeforeTheNextRun) {
    const char* kFinishing = "Finishing the moves of a run that was stopped: 2 ticket(s)";
    const char* kReadAgain = "A run that was stopped left a packet without its name";
    struct Case {
        const char* name;
        const char* kill;      // before or after the packet takes its name
        bool noReplaceRename;  // the file system has no rename that never replaces
        // What happens between the runs, as shell commands in the node (a
        // ticket a.tic that is a hard link of ticproc/a.tic, as a tic
        // processor hands it; OWED names the killed run's owed packet).
        std::string between;
        int exitCode;      // of the next run
        const char* said;  // the start of a line the next run shows
    };
    const Case cases[] = {
        {"named; nothing happens", "after", false, "", 0, kFinishing},
        {"named; the tickets and files change mode and owner", "after", false,
         "chmod 0600 fd/tic/a.tic fd/tic/A.ZIP && chown \"$(id -u):$(id -g)\" fd/tic/b.tic fd/tic/B.ZIP", 0,
         kFinishing},
        {"named; the tic processor removes its link of a ticket", "after", false, "rm ticproc/a.tic", 0, kFinishing},
        {"named; a file is planted at the owed packet's name", "after", false, "echo planted > \"$OWED\"", 0,
         kFinishing},
        {"not named; nothing happens", "before", false, "", 0, kReadAgain},
        {"not named; the owed packet is touched and its mode changed", "before", false,
         "touch \"$OWED\" && chmod 0640 \"$OWED\"", 0, kReadAgain},
        {"not named; the inbound is replaced by another directory", "before", false,
         "mv fd/in fd/in.old && mkdir fd/in", 3, "Not run: the packet that the record of moves "},
        {"named by a hard link, killed before its owed name went", "owed-name", true, "", 0, kFinishing},
        {"not named, without the rename that never replaces", "before", true, "", 0, kReadAgain},
    };
    for (const Case& c : cases) {
        PosterNode node;
        std::filesystem::create_directories(node.root() / "done");
        std::filesystem::create_directories(node.root() / "ticproc");
        node.WriteConfig({});
        node.AddTicket("a.tic", "files", "A.ZIP", "first", 1);
        node.AddTicket("b.tic", "files", "B.ZIP", "second", 2);
        std::filesystem::create_hard_link(node.tic() / "a.tic", node.root() / "ticproc/a.tic");
        WriteFile(node.tic() / "A.ZIP", "a");
        WriteFile(node.tic() / "B.ZIP", "b");
        const std::string done = "--done " + ShellQuote((node.root() / "done").string());
        const std::string shim = std::string(c.noReplaceRename ? " NO_NOREPLACE=1" : "") +
                                 " LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM));
        RunResult killed = node.RunThrough(std::string("env KILL_AT_PACKET_NAME=") + c.kill + shim, done);
        EXPECT_NE(killed.exitCode, 0) << c.name << "\n" << killed.output;
        ASSERT_TRUE(std::filesystem::exists(node.tic() / ".quillox.moves")) << c.name << "\n" << killed.output;
        std::string owed = OwedPacketOf(node.tic() / ".quillox.moves");
        ASSERT_FALSE(owed.empty()) << c.name;
        EXPECT_EQ(std::filesystem::exists(owed), std::string(c.kill) != "after") << c.name;
        if (!c.between.empty()) {
            RunResult between = node.RunScript("OWED=" + ShellQuote(owed) + "; " + c.between);
            ASSERT_EQ(between.exitCode, 0) << c.name;
        }
        RunResult next = node.RunThrough(std::string("env") + (c.noReplaceRename ? shim : ""), done);
        EXPECT_EQ(next.exitCode, c.exitCode) << c.name << "\n" << next.output;
        bool said = false;
        for (const std::string& line : SplitCrLf(next.output)) said = said || line.starts_with(c.said);
        EXPECT_TRUE(said) << c.name << "\n" << next.output;
        std::string all = node.AllPackets();
        bool finished = c.exitCode == 0;
        for (const char* file : {"A.ZIP", "B.ZIP"}) {
            // Announced once and moved, or (the run stopped) neither yet.
            EXPECT_EQ(Count(all, std::string("Filename    :  ") + file + " "), finished ? 1u : 0u)
                << c.name << ": " << file;
            EXPECT_EQ(std::filesystem::exists(node.root() / "done" / file), finished) << c.name << ": " << file;
            EXPECT_NE(std::filesystem::exists(node.tic() / file), finished) << c.name << ": " << file;
        }
        if (!finished) {
            EXPECT_TRUE(std::filesystem::exists(node.tic() / ".quillox.moves")) << c.name << ": the record stays";
            continue;
        }
        EXPECT_TRUE(EntryEnding(node.inbound(), ".owed").empty() ||
                    ReadFile(EntryEnding(node.inbound(), ".owed")) == "planted\n")
            << c.name << ": an owed packet left";
        EXPECT_FALSE(std::filesystem::exists(node.tic() / ".quillox.moves")) << c.name;
    }
}
