// A received file (or a ticket) reached through links of the running
// user's own, moved by --done: what lands in the --done directory under the
// announced name gives the announced bytes, whatever the links were
// (relative, a chain, absolute, one to another pair's file) and whether the
// --done directory is on the same file system or another; nothing there
// dangles. What the links lead to stays where it is.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

const std::string kBytes = "the announced bytes";

// The entries of a directory that are links leading nowhere.
std::vector<std::string> Dangling(const fs::path& directory) {
    std::vector<std::string> names;
    for (const std::string& name : ListDirectory(directory))
        if (fs::is_symlink(fs::symlink_status(directory / name)) && !fs::exists(directory / name))
            names.push_back(name);
    return names;
}

std::string Ticket(const std::string& fileName) {
    return "Area files\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile " + fileName + "\r\nDesc d\r\n";
}

struct Case {
    const char* name;
    // Makes the tickets, files and links in the node; the ticket a.tic
    // names the announced file.
    std::function<void(PosterNode&)> make;
    std::string announced;
    std::vector<std::string> ticketsMoved;  // each must read as a ticket in DIR
    std::vector<std::string> filesInDir;    // each must read kBytes in DIR
    std::vector<fs::path> stay;             // what the links led to, unchanged where it was
};

std::vector<Case> Cases() {
    return {
        {"a link beside it (S.ZIP -> R.ZIP), over an older file in DIR",
         [](PosterNode& n) {
             n.AddTicket("a.tic", "files", "S.ZIP", "d", 1);
             WriteFile(n.tic() / "R.ZIP", kBytes);
             fs::create_symlink("R.ZIP", n.tic() / "S.ZIP");
             WriteFile(n.root() / "done/S.ZIP", "last week's");
         },
         "S.ZIP",
         {"a.tic"},
         {"S.ZIP"},
         {"fd/tic/R.ZIP"}},
        {"a chain of two (L2.ZIP -> L1.ZIP -> REAL.ZIP)",
         [](PosterNode& n) {
             n.AddTicket("a.tic", "files", "L2.ZIP", "d", 1);
             WriteFile(n.tic() / "REAL.ZIP", kBytes);
             fs::create_symlink("REAL.ZIP", n.tic() / "L1.ZIP");
             fs::create_symlink("L1.ZIP", n.tic() / "L2.ZIP");
         },
         "L2.ZIP",
         {"a.tic"},
         {"L2.ZIP"},
         {"fd/tic/L1.ZIP", "fd/tic/REAL.ZIP"}},
        {"an absolute link out of the ticket directory",
         [](PosterNode& n) {
             n.AddTicket("a.tic", "files", "S.ZIP", "d", 1);
             fs::create_directories(n.root() / "area");
             WriteFile(n.root() / "area/real.zip", kBytes);
             fs::create_symlink(n.root() / "area/real.zip", n.tic() / "S.ZIP");
         },
         "S.ZIP",
         {"a.tic"},
         {"S.ZIP"},
         {"area/real.zip"}},
        {"a link to the file of a pair that moves first",
         [](PosterNode& n) {
             n.AddTicket("b.tic", "files", "R.ZIP", "d", 1);
             n.AddTicket("a.tic", "files", "S.ZIP", "d", 2);
             WriteFile(n.tic() / "R.ZIP", kBytes);
             fs::create_symlink("R.ZIP", n.tic() / "S.ZIP");
         },
         "S.ZIP",
         {"a.tic", "b.tic"},
         {"R.ZIP", "S.ZIP"},
         {}},
        {"a chain through the file of a pair that moves first",
         [](PosterNode& n) {
             n.AddTicket("b.tic", "files", "L1.ZIP", "d", 1);
             n.AddTicket("a.tic", "files", "L2.ZIP", "d", 2);
             WriteFile(n.tic() / "REAL.ZIP", kBytes);
             fs::create_symlink("REAL.ZIP", n.tic() / "L1.ZIP");
             fs::create_symlink("L1.ZIP", n.tic() / "L2.ZIP");
         },
         "L2.ZIP",
         {"a.tic", "b.tic"},
         {"L1.ZIP", "L2.ZIP"},
         {"fd/tic/REAL.ZIP"}},
        {"a ticket that is a relative link",
         [](PosterNode& n) {
             WriteFile(n.root() / "fd/a.ticket", Ticket("NEWS.ZIP"));
             fs::create_symlink("../a.ticket", n.tic() / "a.tic");
             WriteFile(n.tic() / "NEWS.ZIP", kBytes);
         },
         "NEWS.ZIP",
         {"a.tic"},
         {"NEWS.ZIP"},
         {"fd/a.ticket"}},
    };
}

}  // namespace

TEST(DoneLinks, WhatLinksLeadToLandsInTheDoneDirectoryUnderTheAnnouncedName) {
    std::string skipped;
    for (bool otherFileSystem : {false, true}) {
        for (const Case& c : Cases()) {
            const std::string name = std::string(c.name) + (otherFileSystem ? ", DIR on another file system" : "");
            PosterNode node;
            fs::create_directories(node.root() / "done");
            std::optional<SmallFileSystem> other;
            if (otherFileSystem) other.emplace(node.root() / "done", "1m");
            if (other && !other->mounted()) {
                skipped = " DIR on another file system (not root, so no tmpfs)";
                break;
            }
            node.WriteConfig({});
            c.make(node);
            std::vector<std::string> before;
            for (const fs::path& stays : c.stay) before.push_back(ReadFile(node.root() / stays));
            RunResult run = node.Run("--done done --log poster.log");
            EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
            EXPECT_EQ(run.output.find(" not moved: "), std::string::npos) << name << "\n" << run.output;
            EXPECT_NE(run.output.find(c.announced + "  "), std::string::npos) << name << ": announced\n" << run.output;
            const fs::path done = node.root() / "done";
            EXPECT_EQ(Dangling(done), std::vector<std::string>{}) << name;
            for (const std::string& file : c.filesInDir) {
                EXPECT_TRUE(fs::is_regular_file(done / file)) << name << ": " << file;
                EXPECT_EQ(fs::exists(done / file) ? ReadFile(done / file) : "", kBytes) << name << ": " << file;
                EXPECT_FALSE(fs::exists(fs::symlink_status(node.tic() / file))) << name << ": " << file << " left";
            }
            for (const std::string& ticket : c.ticketsMoved) {
                EXPECT_TRUE(fs::is_regular_file(done / ticket) && ReadFile(done / ticket).starts_with("Area files\r\n"))
                    << name << ": " << ticket;
                EXPECT_FALSE(fs::exists(fs::symlink_status(node.tic() / ticket))) << name << ": " << ticket << " left";
            }
            for (std::size_t i = 0; i < c.stay.size(); ++i)
                EXPECT_EQ(fs::exists(node.root() / c.stay[i]) ? ReadFile(node.root() / c.stay[i]) : "", before[i])
                    << name << ": " << c.stay[i].string() << " stays";
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "skipped:" << skipped;
}

// The file a link leads to is gone by the time the pair moves: the pair
// stays whole where it is, the older file keeps its name in DIR, and the
// screen and the log say why.
TEST(DoneLinks, ALinkThatLeadsNowhereWhenThePairMovesLeavesThePairAndSaysWhy) {
    PosterNode node;
    fs::create_directories(node.root() / "done");
    node.WriteConfig({});
    node.AddTicket("a.tic", "files", "S.ZIP", "d", 1);
    WriteFile(node.tic() / "R.ZIP", kBytes);
    fs::create_symlink("R.ZIP", node.tic() / "S.ZIP");
    WriteFile(node.root() / "done/S.ZIP", "last week's");
    // R.ZIP is first opened when the pair moves: it goes just before.
    RunResult run = node.RunThrough(
        "env SWAP_AT_OPEN=R.ZIP SWAP_COMMAND=" + ShellQuote("rm " + ShellQuote((node.tic() / "R.ZIP").string())) +
            " LD_PRELOAD=" + ShellQuote(WithFixedClock(LATE_TICKET_SHIM)),
        "--done done --log poster.log");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string why =
        "Ticket a.tic not moved: its file S.ZIP is a link that leads to no file; "
        "it will be read again";
    EXPECT_TRUE(HasLine(run.output, why)) << run.output;
    EXPECT_NE(ReadFile(node.root() / "poster.log").find(why + "\n"), std::string::npos)
        << ReadFile(node.root() / "poster.log");
    EXPECT_EQ(ListDirectory(node.root() / "done"), std::vector<std::string>{"S.ZIP"});
    EXPECT_EQ(ReadFile(node.root() / "done/S.ZIP"), "last week's");
    EXPECT_TRUE(fs::exists(node.tic() / "a.tic"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(node.tic() / "S.ZIP")));
}
