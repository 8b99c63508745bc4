// Whom the links file lets announce, on a node that other users share: a
// file swapped in at its name while the poster opens it (RENAME_EXCHANGE,
// at the open itself and in a race), and directories on the way that
// others may change.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// The node's own link, and the file an attacker keeps beside it.
const char* kOurLinks = "1:1/1 SECRET\n";
const char* kTheirLinks = "1:666/1 evil\n";

// Who swaps the attacker's file in, and what makes it untrusted.
struct Swapper {
    const char* name;
    bool otherUser;  // the directory and the file are nobody's, who swaps them
    const char* problem;
};

const Swapper kSwappers[] = {
    {"the running user, with a file its group may write", false, "its group or other users may write it"},
    {"another user, who owns the directory, with a file of his own", true, "another user owns it"},
};

// A node with etc/links (ours, 0644) and etc/evil (the attacker's), and a
// ticket that only etc/evil lets through.
void MakeNode(const PosterNode& node, const Swapper& s) {
    std::filesystem::create_directories(node.root() / "etc");
    WriteFile(node.root() / "etc/links", kOurLinks);
    chmod((node.root() / "etc/links").c_str(), 0644);
    WriteFile(node.root() / "etc/evil", kTheirLinks);
    chmod((node.root() / "etc/evil").c_str(), s.otherUser ? 0644 : 0664);
    chmod(node.root().c_str(), 0755);
    chmod((node.root() / "etc").c_str(), 0755);
    if (s.otherUser) {
        ASSERT_EQ(chown((node.root() / "etc").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((node.root() / "etc/evil").c_str(), 65534, 65534), 0);
    }
    WriteFile(node.tic() / "EVIL.TIC",
              "Area FILES\r\nOrigin 1:666/1\r\nFrom 1:666/1\r\nFile EVIL.ZIP\r\nDesc Run me\r\nPw evil\r\n");
    WriteFile(node.tic() / "EVIL.ZIP", "e");
}

// The exchange of etc/links and etc/evil, as the swapper.
std::string Exchange(const PosterNode& node, const Swapper& s, const std::string& more = "") {
    return std::string(s.otherUser ? kAsNobody : "") + " " + EXCHANGE_TOOL + " " +
           ShellQuote((node.root() / "etc/links").string()) + " " + ShellQuote((node.root() / "etc/evil").string()) +
           more;
}

}  // namespace

// The attacker's file is at the name when the poster opens it, and ours is
// back when it looks at the name again: the file read is the one judged.
TEST(LinksTrust, AFileSwappedInAtTheOpenIsJudgedAsTheFileRead) {
    std::string skipped;
    for (const Swapper& s : kSwappers) {
        if (s.otherUser && geteuid() != 0) {
            skipped += std::string(" ") + s.name + ";";
            continue;
        }
        PosterNode node;
        node.WriteConfig({});
        MakeNode(node, s);
        const std::string exchange = Exchange(node, s);
        RunResult run = node.RunThrough("timeout 60 env SWAP_AT_OPEN=links SWAP_COMMAND=" + ShellQuote(exchange) +
                                            " SWAP_BACK_COMMAND=" + ShellQuote(exchange) +
                                            " LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)),
                                        "--links etc/links 2>err.txt");
        std::string err = ReadFile(node.root() / "err.txt");
        EXPECT_EQ(run.exitCode, 5) << s.name << "\n" << run.output << err;
        EXPECT_TRUE(node.Packets().empty()) << s.name << ": the attacker's ticket was announced";
        EXPECT_TRUE(
            err.starts_with(std::string("quillox: the links file etc/links is not trusted: ") + s.problem + "\n"))
            << s.name << ": " << err;
        // The swap back happened: our file is at the name again.
        EXPECT_EQ(ReadFile(node.root() / "etc/links"), kOurLinks) << s.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to swap files:" << skipped;
}

// The same race without a hook: a swapper exchanges the two files as fast
// as it can while the poster runs again and again.
TEST(LinksTrust, ASwapperRacingThePosterNeverGetsItsTicketsAnnounced) {
    constexpr int kRounds = 300;
    std::string skipped;
    for (const Swapper& s : kSwappers) {
        if (s.otherUser && geteuid() != 0) {
            skipped += std::string(" ") + s.name + ";";
            continue;
        }
        PosterNode node;
        node.WriteConfig({});
        MakeNode(node, s);
        const std::filesystem::path pidFile = node.root() / "swapper.pid";
        ASSERT_EQ(
            RunIn(node.root(),
                  Exchange(node, s, " --times 2000000000 >/dev/null 2>&1 & echo $! > " + ShellQuote(pidFile.string())))
                .exitCode,
            0);
        int swapper = 0;
        std::ifstream(pidFile) >> swapper;
        ASSERT_GT(swapper, 0);
        int announced = 0, refused = 0, round = 0;
        for (; round < kRounds && announced == 0; ++round) {
            RunResult run = node.Run("--links etc/links 2>/dev/null");
            if (!node.Packets().empty()) ++announced;
            if (run.exitCode == 5) ++refused;
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 5) << s.name << ": round " << round << "\n" << run.output;
        }
        kill(swapper, SIGKILL);
        EXPECT_EQ(announced, 0) << s.name << ": the attacker's ticket was announced in round " << round;
        // The swapper did get in the way: some runs saw its file.
        EXPECT_GT(refused, 0) << s.name;
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no other user to swap files:" << skipped;
}

// A links file is trusted only where nobody but a directory's owner (and
// root) may change the names on the way to it, a sticky directory aside.
TEST(LinksTrust, ALinksFileBelowADirectoryOthersMayChangeIsNotTrusted) {
    struct Dir {
        const char* path;
        unsigned mode;
    };
    struct Case {
        const char* name;
        std::vector<Dir> dirs;
        const char* link;    // "" or "LINK=TARGET", the link made relative to its directory
        const char* links;   // the --links argument, under the node
        const char* opened;  // the directory named as open, "" when trusted
    };
    const Case cases[] = {
        {"a directory of its own", {{"safe", 0755}}, "", "safe/links", ""},
        {"its directory may be written by its group", {{"group", 0775}}, "", "group/links", "group"},
        {"a directory above it may be written by everyone",
         {{"open", 0777}, {"open/sub", 0755}},
         "",
         "open/sub/links",
         "open"},
        {"its directory is sticky and its group may write it", {{"sticky", 01775}}, "", "sticky/links", ""},
        {"the directory above it is sticky and everyone may write it",
         {{"tmp", 01777}, {"tmp/sub", 0755}},
         "",
         "tmp/sub/links",
         ""},
        {"a link on the way stands in a directory its group may write",
         {{"group", 0775}, {"safe", 0755}},
         "group/way=../safe",
         "group/way/links",
         "group"},
        {"a link on the way leads into a directory its group may write",
         {{"safe", 0755}, {"group", 0775}},
         "safe/way=../group",
         "safe/way/links",
         "group"},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig({});
        for (const Dir& d : c.dirs) std::filesystem::create_directories(node.root() / d.path);
        std::string link = c.link;
        if (!link.empty()) {
            std::size_t equals = link.find('=');
            std::filesystem::create_symlink(link.substr(equals + 1), node.root() / link.substr(0, equals));
        }
        WriteFile(node.root() / c.links, kOurLinks);
        chmod((node.root() / c.links).c_str(), 0644);
        for (const Dir& d : c.dirs) chmod((node.root() / d.path).c_str(), d.mode);
        WriteFile(node.tic() / "A.TIC",
                  "Area FILES\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile A.ZIP\r\nDesc A file\r\nPw SECRET\r\n");
        WriteFile(node.tic() / "A.ZIP", "a");
        RunResult run = node.Run(std::string("--links ") + c.links + " 2>err.txt");
        std::string err = ReadFile(node.root() / "err.txt");
        if (*c.opened == '\0') {
            EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output << err;
            EXPECT_EQ(node.Packets().size(), 1u) << c.name;
            continue;
        }
        EXPECT_EQ(run.exitCode, 5) << c.name << "\n" << run.output << err;
        EXPECT_TRUE(node.Packets().empty()) << c.name;
        std::string opened = (std::filesystem::canonical(node.root()) / c.opened).string();
        EXPECT_TRUE(err.starts_with(std::string("quillox: the links file ") + c.links +
                                    " is not trusted: the directory " + opened +
                                    " on the way to it may be written by users other than its owner\n"))
            << c.name << ": " << err;
    }
}
