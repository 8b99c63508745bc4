// A whole node on localhost: one binkd (the uplink) calls the example node
// three times, with mail only, with a ticket, then with the ticket's file
// only; the example node's binkd runs the after-session script of examples/
// after each session, which announces the file with the poster (its
// settings Links, Done, Kludges) and tosses the mail and the announcement
// with crashmail.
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
    sockaddr_in address{};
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

// A netmail packet (FTS-0001 type 2) from the uplink 1:1/1 to 1:1/2, with
// the uplink's packet password.
std::string NetmailPacket(const std::string& text) {
    std::string packet(58, '\0');
    auto word = [&packet](std::size_t at, unsigned value) {
        packet[at] = static_cast<char>(value & 0xFF);
        packet[at + 1] = static_cast<char>(value >> 8);
    };
    // origNode, destNode, year, packet type, origNet, destNet, the zones
    for (auto [at, value] :
         {std::pair{0u, 1u}, {2u, 2u}, {4u, 2026u}, {18u, 2u}, {20u, 1u}, {22u, 1u}, {34u, 1u}, {36u, 1u}})
        word(at, value);
    packet.replace(26, 6, "secret");
    std::string message(14, '\0');
    message[0] = 2;
    message[2] = 1;  // origNode, destNode, origNet, destNet
    message[4] = 2;
    message[6] = 1;
    message[8] = 1;
    message += std::string("01 Jan 26  00:00:00") + '\0' + "Joe Sysop" + '\0' + "Hub" + '\0' + "Hello" + '\0' + text +
               "\r" + '\0';
    return packet + message + std::string(2, '\0');
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at) ++count;
    return count;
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

TEST(BinkdSession, MailAndThenATicketAndItsLaterFileAreTossedAndAnnounced) {
    // binkd is a daemon in /usr/sbin, which an ordinary user's PATH leaves out.
    const std::string withSbin = "PATH=\"$PATH:/usr/local/sbin:/usr/sbin:/sbin\" ";
    ASSERT_EQ(RunIn("/", withSbin + "command -v binkd >/dev/null").exitCode, 0) << ToolMissing("binkd", "binkd");
    ASSERT_TRUE(HaveTool("crashmail")) << ToolMissing("crashmail", "crashmail");
    TempDir dir;
    const std::string b = (dir / "b").string();
    for (const char* sub : {"inb", "inb-nonsecure", "local", "outb", "tmp", "log", "etc", "files", "msg/announce",
                            "msg/bad", "msg/netmail"})
        std::filesystem::create_directories(dir / "b" / sub);
    for (const char* sub : {"out", "in", "tmp"}) std::filesystem::create_directories(dir / "a" / sub);
    const int port = FreePort();
    for (const char* file : {"binkd.cfg", "quillox.cfg", "after-session.sh", "links", "announce.ctl", "nopost.ctl"})
        CopyExample(std::string("binkd/") + file, dir / "b/etc" / file, b, port);
    CopyExample("crashmail/crashmail.prefs", dir / "b/etc/crashmail.prefs", b, port);

    // The uplink 1:1/1, with the session password of the example node.
    const std::string a = (dir / "a").string();
    WriteFile(dir / "a/binkd.cfg", "domain fidonet " + a +
                                       "/out 1\naddress 1:1/1@fidonet\nsysname \"Hub\"\n"
                                       "sysop \"Hub\"\nlocation \"Hub\"\nnodeinfo 115200,TCP,BINKP\niport " +
                                       std::to_string(FreePort()) + "\ninbound " + a + "/in\ninbound-nonsecure " + a +
                                       "/in\ntemp-inbound " + a + "/tmp\nlog " + a +
                                       "/binkd.log\n"
                                       "pid-file " +
                                       a + "/binkd.pid\nnode 1:1/2@fidonet 127.0.0.1:" + std::to_string(port) +
                                       " secret\n");

    // binkd as a service starts it: in "/", with a small environment.
    RunResult started =
        RunIn("/", "env -i PATH=/usr/sbin:/usr/bin:/bin FTN=" + ShellQuote(b) + " QUILLOX=" + ShellQuote(QUILLOX_BIN) +
                       " binkd -s " + ShellQuote(b + "/etc/binkd.cfg") + " >" + ShellQuote(b + "/log/stdout") +
                       " 2>&1 & echo $!");
    const std::string server = started.output.substr(0, started.output.find('\n'));
    struct StopServer {
        std::string pid;
        ~StopServer() { RunIn("/", "kill " + pid + " 2>/dev/null"); }
    } stop{server};
    ASSERT_TRUE(WaitFor(
        [&] {
            return ReadFile(dir / "b/log/binkd.log").find("servmgr") != std::string::npos ||
                   ReadFile(dir / "b/log/binkd.log").find("listen") != std::string::npos;
        },
        std::chrono::seconds(10)))
        << ReadFile(dir / "b/log/binkd.log");
    auto poll = [&](const std::string& flow) {
        WriteFile(dir / "a/out/00010002.flo", flow);
        RunResult session = RunIn(dir.path(), withSbin + "timeout 60 binkd -p -P 1:1/2 a/binkd.cfg 2>&1");
        ASSERT_EQ(session.exitCode, 0) << session.output << ReadFile(dir / "a/binkd.log");
    };
    // Each script run ends with the second toss; the poster's log says it ran.
    auto scriptRuns = [&](std::size_t runs) {
        return WaitFor(
            [&] {
                return Occurrences(ReadFile(dir / "b/log/quillox.log"),
                                   "Quillox " QUILLOX_VERSION " ended, exit code 0") == runs &&
                       Occurrences(ReadFile(dir / "b/log/crashmail.log"), "CrashMail end") == 2 * runs;
            },
            std::chrono::seconds(30));
    };

    // A session with mail only: the script runs, the netmail is tossed, the
    // poster finds nothing to announce.
    WriteFile(dir / "a/0A0B0C0D.pkt", NetmailPacket("Hello from the hub"));
    poll(a + "/0A0B0C0D.pkt\n");
    ASSERT_TRUE(scriptRuns(1)) << ReadFile(dir / "b/log/binkd.log") << ReadFile(dir / "b/log/quillox.log")
                               << ReadFile(dir / "b/log/crashmail.log");
    bool netmail = false;
    for (const std::string& name : ListDirectory(dir / "b/msg/netmail"))
        netmail = netmail || ReadFile(dir / "b/msg/netmail" / name).find("Hello from the hub") != std::string::npos;
    EXPECT_TRUE(netmail) << ReadFile(dir / "b/log/crashmail.log");
    EXPECT_TRUE(ListDirectory(dir / "b/msg/announce").empty());

    // A session with a file echo's ticket whose file is still to come: it
    // waits. Then a session with that file only: it is announced.
    WriteFile(dir / "a/AB000001.TIC",
              "Area FILES\r\nOrigin 1:1/1\r\nFrom 1:1/1\r\nFile NEWS.ZIP\r\n"
              "Desc This week's news\r\nPw secret\r\n");
    poll(a + "/AB000001.TIC\n");
    ASSERT_TRUE(scriptRuns(2)) << ReadFile(dir / "b/log/binkd.log") << ReadFile(dir / "b/log/quillox.log");
    EXPECT_NE(
        ReadFile(dir / "b/log/quillox.log").find("] Ticket AB000001.TIC waits: its file NEWS.ZIP is not there yet\n"),
        std::string::npos);
    WriteFile(dir / "a/NEWS.ZIP", std::string(4321, 'n'));
    poll(a + "/NEWS.ZIP\n");
    ASSERT_TRUE(scriptRuns(3)) << ReadFile(dir / "b/log/binkd.log") << ReadFile(dir / "b/log/quillox.log");

    std::filesystem::path area = dir / "b/msg/announce";
    std::vector<std::string> messages = ListDirectory(area);
    ASSERT_EQ(messages.size(), 1u) << ReadFile(dir / "b/log/crashmail.log");
    std::string message = ReadFile(area / messages[0]);
    EXPECT_NE(message.find("New Files Received on The Example BBS"), std::string::npos);
    EXPECT_NE(message.find("Filename    :  NEWS.ZIP  (4321 Bytes)"), std::string::npos) << message;
    EXPECT_NE(message.find("Description :  This week's news"), std::string::npos);
    EXPECT_EQ(message.find("secret"), std::string::npos);
    // The configuration's settings: the control lines, with their serials
    // kept beside it.
    EXPECT_NE(message.find("\x01MSGID: 1:1/2"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::exists(dir / "b/etc/msgid.seq"));
    EXPECT_TRUE(ListDirectory(dir / "b/msg/bad").empty());
    // The ticket and its file went together into the download directory;
    // both packets were tossed; the non-secure inbound was never used.
    EXPECT_EQ(ListDirectory(dir / "b/files"), (std::vector<std::string>{"AB000001.TIC", "NEWS.ZIP"}));
    // The inbound keeps only the node-wide floor of the serials.
    EXPECT_EQ(ListDirectory(dir / "b/local"), (std::vector<std::string>{".quillox.seq", ".quillox.seq.lock"}));
    EXPECT_TRUE(ListDirectory(dir / "b/inb-nonsecure").empty());
    for (const std::string& entry : ListDirectory(dir / "b/inb"))
        EXPECT_FALSE(entry.ends_with(".TIC") || entry.ends_with(".pkt") || entry == "NEWS.ZIP") << entry;
    std::string log = ReadFile(dir / "b/log/quillox.log");
    EXPECT_NE(log.find("] NEWS.ZIP (4321 bytes) announced in FILES\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Moved to "), std::string::npos) << log;
    // crashmail's lines are in its log once (twice per run of the script):
    // its output, the same lines, goes nowhere else.
    std::string tossed = ReadFile(dir / "b/log/crashmail.log");
    EXPECT_EQ(Occurrences(tossed, "CrashMail end"), 6u) << tossed;
}
