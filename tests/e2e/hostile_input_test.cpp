// Damaged and hostile tickets and configurations: the poster ends with a
// clear message or its run-time error report, never a crash, never a
// half-written packet, never a changed ticket or received file.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace testing_support;

namespace {

// Bytes from a generator with a fixed seed. std::mt19937 yields the same sequence on every
// platform, so a failing case can be repeated exactly. Any value from 0 to 255 can occur, line
// ends and NULs included.
std::string Random(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Nothing but finished packets in the inbound directory.
void ExpectNoPartialPacket(const PosterNode& node, const std::string& name) {
    // An empty directory passes, since a run may post nothing. The 12 characters are eight for the
    // stem and four for ".pkt", so a leftover under a working name fails.
    for (const std::string& entry : ListDirectory(node.inbound()))
        EXPECT_TRUE(entry.ends_with(".pkt") && entry.size() == 12) << name << ": " << entry;
}

}  // namespace

TEST(HostileInput, DamagedTicketsAreReadWithoutHarm) {
    // The well-formed ticket, used as the last case to show that the same checks hold for ordinary
    // input.
    const std::string lines = "Area files\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile NEWS.ZIP\r\nDesc d\r\n";
    struct Case {
        const char* name;
        std::string ticket;
    } cases[] = {
        {"binary garbage", Random(4096, 1)},
        {"binary garbage with line ends", Random(4096, 2) + "\r\n" + Random(300, 3)},
        {"NUL bytes", std::string(64, '\0')},
        {"a single line of a megabyte", "Area " + std::string(1 << 20, 'x')},
        {"no line ends at all", "Area files Origin 1:1/1 File NEWS.ZIP"},
        {"CR only", "Area files\rOrigin 1:1/1\rFrom x\rFile NEWS.ZIP\rDesc d\r"},
        {"LF only", "Area files\nOrigin 1:1/1\nFrom x\nFile NEWS.ZIP\nDesc d\n"},
        {"Ctrl-Z in the middle", "Area files\r\nOrigin 1:1/1" + CtrlZText + "\r\nFrom x\r\nFile NEWS.ZIP\r\n"},
        {"empty", ""},
        {"only Ctrl-Z", CtrlZText + CtrlZText},
        {"file name with ..", "Area a\r\nO o\r\nF f\r\nFile ..\r\nDesc d\r\n"},
        {"file name with a path", "Area a\r\nO o\r\nF f\r\nFile ..\\..\\etc\\passwd\r\nDesc d\r\n"},
        {"file name with a drive", "Area a\r\nO o\r\nF f\r\nFile C:NEWS.ZIP\r\nDesc d\r\n"},
        {"a device name", "Area a\r\nO o\r\nF f\r\nFile CON\r\nDesc d\r\n"},
        {"a device path", "Area a\r\nO o\r\nF f\r\nFile /dev/zero\r\nDesc d\r\n"},
        {"area tag of 0 characters", "Area \r\nO o\r\nF f\r\nFile NEWS.ZIP\r\nDesc d\r\n"},
        {"area tag of 12 characters", "Area ABCDEFGHIJKL\r\nO o\r\nF f\r\nFile NEWS.ZIP\r\nDesc d\r\n"},
        {"area tag of 13 characters", "Area ABCDEFGHIJKLM\r\nO o\r\nF f\r\nFile NEWS.ZIP\r\nDesc d\r\n"},
        {"area tag of 255 characters", "Area " + std::string(255, 'T') + "\r\nO o\r\nF f\r\nFile NEWS.ZIP\r\n"},
        {"the usual ticket", lines},
    };
    for (const Case& c : cases) {
        // Each case gets its own node, so packets from one ticket can't be counted against the
        // next.
        PosterNode node;
        PosterSetup setup;
        // With the reset turned on, the date check at the end of the loop has something to catch.
        setup.resetDate = "RESETDATE";
        node.WriteConfig(setup);
        WriteFile(node.tic() / "bad.tic", c.ticket);
        WriteFile(node.tic() / "news.zip", "news");
        // The 9 comes back as the last digit of 1700000009 in the date check below; change both
        // together.
        SetArrival(node.tic() / "news.zip", 9);
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output.substr(0, 2000);
        EXPECT_NE(run.output.find("Quillox Version 1.3 has now completed"), std::string::npos) << c.name;
        EXPECT_EQ(ReadFile(node.tic() / "bad.tic"), c.ticket) << c.name;
        ExpectNoPartialPacket(node, c.name);
        // No packet is demanded here: a ticket that leads to none skips the loop.
        for (const std::string& packet : node.Packets()) {
            std::string bytes = ReadFile(node.inbound() / packet);
            // The explicit length matters: a plain "\0\0" literal would be taken as an empty
            // string, and every file ends with that.
            EXPECT_TRUE(bytes.ends_with(std::string(2, '\0'))) << c.name;
            // Catches a stub that passes the check above, such as a file of two zero bytes and
            // nothing else.
            EXPECT_GE(bytes.size(), 60u) << c.name;
        }
        EXPECT_EQ(ReadFile(node.tic() / "news.zip"), "news") << c.name;
        // Only a ticket that doesn't name the file must leave its date alone. The search is
        // literal: "File C:NEWS.ZIP" doesn't match, so the date is checked, while the ticket
        // without line ends does match and is left out.
        if (c.ticket.find("File NEWS.ZIP") == std::string::npos) {
            // Zeroed first, so if stat fails the date stays 0 and the comparison below fails too.
            struct stat st {};
            stat((node.tic() / "news.zip").c_str(), &st);
            EXPECT_EQ(st.st_mtime, 1700000009) << c.name << ": the received file was re-dated";
        }
    }
}

// All three names end in .tic, yet the run must report that it found no tickets; taking even one
// of them would break the test.
TEST(HostileInput, TicketsThatAreNoFilesAreNotTaken) {
    PosterNode node;
    node.WriteConfig({});
    std::filesystem::create_directories(node.tic() / "dir.tic");
    // create_symlink doesn't look at its target, so the link is made although it leads nowhere.
    std::filesystem::create_symlink("/nonexistent/target", node.tic() / "dangling.tic");
    WriteFile(node.tic() / ".hidden.tic", "Area files\r\n");
    RunResult run = node.Run();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("No Tic files were found in directory :  C:\\FD\\TIC\\"), std::string::npos)
        << run.output;
    EXPECT_TRUE(node.Packets().empty());
}

// One good ticket lies beside the unreadable one. The run must stop as a whole, with the same
// number as exit code and in the report, and leave no packet for the good one.
TEST(HostileInput, AnUnreadableTicketStopsTheRunWithItsDosError) {
    PosterNode node;
    node.WriteConfig({});
    node.AddTicket("1.tic", "files", "A.ZIP", "first", 1);
    // A file whose reading fails (address 0 of a process is never mapped).
    std::filesystem::create_symlink("/proc/self/mem", node.tic() / "unreadable.tic");
    RunResult run = node.Run();
    EXPECT_EQ(run.exitCode, 100) << run.output;
    EXPECT_NE(run.output.find("Runtime error 100 at ReadTicket"), std::string::npos) << run.output;
    // Lists the whole directory, so a leftover of any name counts.
    EXPECT_TRUE(ListDirectory(node.inbound()).empty());
}

TEST(HostileInput, DamagedConfigurationsAndExclusionLists) {
    struct Case {
        const char* name;
        std::string config;
        // Empty means that no nopost.ctl is written at all, not that an empty one is.
        std::string nopost;
        int exitCode;  // 0, or the DOS error of the run-time report
    } cases[] = {
        {"binary garbage", Random(2048, 4), "", 0},    // no ticket directory: nothing to announce
        {"NUL bytes", std::string(300, '\0'), "", 3},  // a name that ends at once names nothing
        {"a megabyte line", std::string(1 << 20, 'c') + "\r\nC:\\FD\\TIC\\\r\n", "", 3},
        {"missing inbound directory", "C:\\FD\\NOWHERE\\\r\nC:\\FD\\TIC\\\r\n", "", 3},
        {"an inbound that takes no files", "/sys/\r\nC:\\FD\\TIC\\\r\n", "", 5},
        {"damaged exclusion list", "C:\\FD\\IN\\\r\nC:\\FD\\TIC\\\r\n", Random(5000, 5), 0},
        {"long exclusion lines", "C:\\FD\\IN\\\r\nC:\\FD\\TIC\\\r\n", std::string(100000, 'F') + "\r\nFILES\r\n", 0},
    };
    for (const Case& c : cases) {
        PosterNode node;
        // Written raw in place of WriteConfig, so the damaged bytes reach the program as they
        // stand.
        WriteFile(node.root() / "quillox.cfg", c.config);
        if (!c.nopost.empty()) WriteFile(node.root() / "nopost.ctl", c.nopost);
        node.AddTicket("1.tic", "files", "A.ZIP", "first", 1);
        WriteFile(node.root() / "1.tic", "Area files\r\n");  // for a configuration naming the current directory
        RunResult run = node.Run();
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output.substr(0, 3000);
        if (c.exitCode != 0) {
            // The " at " after the number keeps code 3 from matching a report of error 30.
            EXPECT_NE(run.output.find("Runtime error " + std::to_string(c.exitCode) + " at "), std::string::npos)
                << c.name;
        }
        ExpectNoPartialPacket(node, c.name);
        // The check above covers only the node's own inbound directory; this one looks for
        // temporary files left in the root.
        for (const std::string& entry : ListDirectory(node.root()))
            EXPECT_FALSE(entry.ends_with(".tmp")) << c.name << ": " << entry;
    }
}
