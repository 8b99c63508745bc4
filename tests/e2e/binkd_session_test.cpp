// A whole node on localhost: one binkd sends a file and its ticket, the
// other receives them and runs the after-session script of examples/, which
// announces the file with the poster (--done) and tosses the announcement
// with crashmail into the echo area.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

const std::string kExamples = EXAMPLES_DIR;

// A port of the loopback that nothing listens on now.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// An example file with the node's root and port put in.
void CopyExample(const std::string& example, const std::filesystem::path& to, const std::string& root, int port) {
    std::string text = ReadFile(kExamples + "/" + example);
    for (std::size_t at; (at = text.find("/var/spool/ftn")) != std::string::npos;) text.replace(at, 14, root);
    for (std::size_t at; (at = text.find("iport 24554")) != std::string::npos;)
        text.replace(at, 11, "iport " + std::to_string(port));
    WriteFile(to, text);
}

bool WaitFor(const std::function<bool()>& ready, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

}  // namespace

TEST(BinkdSession, AFileEchoArrivesAndIsAnnouncedInTheEchoArea) {
    // binkd is a daemon in /usr/sbin, which an ordinary user's PATH leaves out.
    const std::string withSbin = "PATH=\"$PATH:/usr/local/sbin:/usr/sbin:/sbin\" ";
    ASSERT_EQ(RunIn("/", withSbin + "command -v binkd >/dev/null").exitCode, 0) << ToolMissing("binkd", "binkd");
    ASSERT_TRUE(HaveTool("crashmail")) << ToolMissing("crashmail", "crashmail");
    TempDir dir;
    const std::string b = (dir / "b").string();
    for (const char* sub : {"inbound", "outbound", "tmp", "log", "etc", "tic-done", "msg/announce", "msg/bad",
                            "msg/netmail"})
        std::filesystem::create_directories(dir / "b" / sub);
    for (const char* sub : {"out", "in", "tmp"}) std::filesystem::create_directories(dir / "a" / sub);
    const int port = FreePort();
    CopyExample("binkd/binkd.cfg", dir / "b/etc/binkd.cfg", b, port);
    CopyExample("binkd/quillox.cfg", dir / "b/etc/quillox.cfg", b, port);
    CopyExample("binkd/after-session.sh", dir / "b/etc/after-session.sh", b, port);
    CopyExample("crashmail/crashmail.prefs", dir / "b/etc/crashmail.prefs", b, port);

    // The uplink 1:1/1 with a file echo's file and ticket to send.
    const std::string a = (dir / "a").string();
    WriteFile(dir / "a/binkd.cfg", "domain fidonet " + a + "/out 1\naddress 1:1/1@fidonet\nsysname \"Hub\"\n"
                                   "sysop \"Hub\"\nlocation \"Hub\"\nnodeinfo 115200,TCP,BINKP\niport " +
                                       std::to_string(FreePort()) + "\ninbound " + a + "/in\ninbound-nonsecure " +
                                       a + "/in\ntemp-inbound " + a + "/tmp\nlog " + a + "/binkd.log\n"
                                       "pid-file " + a + "/binkd.pid\nnode 1:1/2@fidonet 127.0.0.1:" +
                                       std::to_string(port) + " -\n");
    WriteFile(dir / "a/NEWS.ZIP", std::string(4321, 'n'));
    WriteFile(dir / "a/AB000001.TIC", "Area FILES\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile NEWS.ZIP\r\n"
                                      "Desc This week's news\r\nPw secret\r\n");
    WriteFile(dir / "a/out/00010002.flo", a + "/NEWS.ZIP\n" + a + "/AB000001.TIC\n");

    // binkd as a service starts it: in "/", with a small environment.
    RunResult started = RunIn("/", "env -i PATH=/usr/sbin:/usr/bin:/bin FTN=" + ShellQuote(b) +
                                       " QUILLOX=" + ShellQuote(QUILLOX_BIN) + " binkd -s " +
                                       ShellQuote(b + "/etc/binkd.cfg") + " >" + ShellQuote(b + "/log/stdout") +
                                       " 2>&1 & echo $!");
    const std::string server = started.output.substr(0, started.output.find('\n'));
    struct StopServer {
        std::string pid;
        ~StopServer() { RunIn("/", "kill " + pid + " 2>/dev/null"); }
    } stop{server};
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir / "b/log/binkd.log").find("servmgr") != std::string::npos ||
                                     ReadFile(dir / "b/log/binkd.log").find("listen") != std::string::npos; },
                        std::chrono::seconds(10)))
        << ReadFile(dir / "b/log/binkd.log");

    RunResult poll = RunIn(dir.path(), withSbin + "timeout 60 binkd -p -P 1:1/2 a/binkd.cfg 2>&1");
    ASSERT_EQ(poll.exitCode, 0) << poll.output << ReadFile(dir / "a/binkd.log");

    std::filesystem::path area = dir / "b/msg/announce";
    ASSERT_TRUE(WaitFor([&] { return !ListDirectory(area).empty() && std::filesystem::exists(dir / "b/log/crashmail.log"); },
                        std::chrono::seconds(30)))
        << ReadFile(dir / "b/log/binkd.log") << ReadFile(dir / "b/log/quillox.log");
    // Let the script finish its toss before looking.
    WaitFor([&] { return ReadFile(dir / "b/log/crashmail.log").find("CrashMail end") != std::string::npos; },
            std::chrono::seconds(20));

    std::vector<std::string> messages = ListDirectory(area);
    ASSERT_EQ(messages.size(), 1u) << ReadFile(dir / "b/log/crashmail.log");
    std::string message = ReadFile(area / messages[0]);
    EXPECT_NE(message.find("New Files Received on The Example BBS"), std::string::npos);
    EXPECT_NE(message.find("Filename    :  NEWS.ZIP  (4321 Bytes)"), std::string::npos) << message;
    EXPECT_NE(message.find("Description :  This week's news"), std::string::npos);
    EXPECT_EQ(message.find("secret"), std::string::npos);
    EXPECT_TRUE(ListDirectory(dir / "b/msg/bad").empty());
    // The ticket and its file left the inbound together; the packet was tossed.
    EXPECT_EQ(ListDirectory(dir / "b/tic-done"), (std::vector<std::string>{"AB000001.TIC", "NEWS.ZIP"}));
    for (const std::string& entry : ListDirectory(dir / "b/inbound"))
        EXPECT_FALSE(entry.ends_with(".TIC") || entry.ends_with(".pkt") || entry == "NEWS.ZIP") << entry;
    EXPECT_NE(ReadFile(dir / "b/log/quillox.log").find("Moved to "), std::string::npos)
        << ReadFile(dir / "b/log/quillox.log");
}
