// The node's character set (--charset): the set every text of a message is
// written in, named by CHRS with the control lines, and what the screen,
// the log and the dry run show of it in the locale's set.
#include "tests/e2e/poster_node.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct PacketMessage {
    std::string from, subject, text;
};

std::string CString(const std::string& bytes, std::size_t& at) {
    std::size_t end = bytes.find('\0', at);
    std::string s = bytes.substr(at, end - at);
    at = end + 1;
    return s;
}

// The messages of the node's one packet: after the 58-byte header, each a
// 14-byte head, then date, to, from, subject and text.
std::vector<PacketMessage> MessagesOf(const PosterNode& node) {
    std::vector<std::string> packets = node.Packets();
    std::string packet = packets.size() == 1 ? ReadFile(node.inbound() / packets[0]) : std::string();
    std::vector<PacketMessage> messages;
    std::size_t at = 58;
    while (at + 14 <= packet.size() && packet[at] == 2 && packet[at + 1] == 0) {
        at += 14;
        PacketMessage m;
        CString(packet, at);  // date
        CString(packet, at);  // to
        m.from = CString(packet, at);
        m.subject = CString(packet, at);
        m.text = CString(packet, at);
        messages.push_back(m);
    }
    return messages;
}

// The value of the message's CHRS line; empty without one.
std::string ChrsOf(const std::string& text) {
    for (const std::string& line : SplitCrLf(text))
        if (line.starts_with("\x01"
                             "CHRS: "))
            return line.substr(7);
    return {};
}

// Where a byte of the screen or the log is one a terminal takes for a
// control (ASCII: anything above 7Fh too; UTF-8: a C1 character); -1 for
// none.
long FirstControlByte(const std::string& text, bool ascii) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if ((b < 0x20 && b != '\r' && b != '\n') || b == 0x7F || (ascii && b > 0x7F) || (!ascii && c1))
            return static_cast<long>(i);
    }
    return -1;
}

// "Café" in code page 437; "Привет" in code page 866 (no UTF-8 either);
// "Café Привет" in UTF-8.
const std::string kCp437Text = "Caf\x82";
const std::string kCp866Text = "\x8F\xE0\xA8\xA2\xA5\xE2";
const std::string kUtf8Text = "Caf\xC3\xA9 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";

}  // namespace

// Each ticket in an area of its own, so each is a message of its own: text
// in UTF-8 is converted, "?" for what the set lacks; any other text is
// taken to be in the node's set (code page 437 for a node in UTF-8).
TEST(NodeCharset, TicketTextGoesIntoTheMessageInTheNodesSet) {
    struct Case {
        const char* option;
        const char* chrs;  // with --kludges
        std::string fromCp437, fromCp866, fromUtf8;
        bool utf8MessageWithKludges = false;  // no set named: UTF-8 text makes a UTF-8 message
    } cases[] = {
        {"", "CP437 2", kCp437Text, kCp866Text, "Caf\x82 ??????", true},
        {"--charset CP437", "CP437 2", kCp437Text, kCp866Text, "Caf\x82 ??????"},
        {"--charset cp850", "CP850 2", kCp437Text, kCp866Text, "Caf\x82 ??????"},
        {"--charset=Cp852", "CP852 2", kCp437Text, kCp866Text, "Caf\x82 ??????"},
        {"--charset CP866", "CP866 2", kCp437Text, kCp866Text, "Caf? \x8F\xE0\xA8\xA2\xA5\xE2"},
        {"--charset cp1251", "CP1251 2", kCp437Text, kCp866Text, "Caf? \xCF\xF0\xE8\xE2\xE5\xF2"},
        {"--charset koi8-r", "KOI8-R 2", kCp437Text, kCp866Text, "Caf? \xF0\xD2\xC9\xD7\xC5\xD4"},
        {"--charset Latin-1", "LATIN-1 2", kCp437Text, kCp866Text, "Caf\xE9 ??????"},
        // Code page 866 taken as 437: "Åα¿óÑΓ".
        {"--charset utf-8", "UTF-8 4", "Caf\xC3\xA9", "\xC3\x85\xCE\xB1\xC2\xBF\xC3\xB3\xC3\x91\xCE\x93", kUtf8Text},
    };
    for (const Case& c : cases) {
        for (bool kludges : {false, true}) {
            const std::string where = std::string(c.option) + (kludges ? " --kludges" : "");
            PosterNode node;
            node.WriteConfig({});
            node.AddTicket("1.tic", "one", "A.ZIP", kCp437Text, 1);
            node.AddTicket("2.tic", "two", "B.ZIP", kCp866Text, 2);
            node.AddTicket("3.tic", "three", "C.ZIP", kUtf8Text, 3);
            RunResult run = node.Run(where);
            ASSERT_EQ(run.exitCode, 0) << where << "\n" << run.output;
            std::vector<PacketMessage> messages = MessagesOf(node);
            ASSERT_EQ(messages.size(), 3u) << where;
            bool utf8Message = kludges && c.utf8MessageWithKludges;
            const std::string expected[] = {c.fromCp437, c.fromCp866, utf8Message ? kUtf8Text : c.fromUtf8};
            for (std::size_t i = 0; i < 3; ++i) {
                const std::string& text = messages[i].text;
                EXPECT_NE(text.find("\r\nDescription :  " + expected[i] + "\r\n"), std::string::npos)
                    << where << ", message " << i + 1 << "\n"
                    << text;
                std::string chrs = !kludges ? "" : i == 2 && utf8Message ? "UTF-8 4" : c.chrs;
                EXPECT_EQ(ChrsOf(text), chrs) << where << ", message " << i + 1;
            }
        }
    }
}

// Configured texts (the board's name in the subject, the sender, the
// origin line): UTF-8 is converted when the node names its set; any other
// text is in the node's set, code page 437 without one, as the installer
// writes it.
TEST(NodeCharset, ConfiguredTextsInUtf8OrInTheNodesSet) {
    const std::string utf8 = "\xD0\xA1\xD1\x82\xD0\xB0\xD0\xBD\xD1\x86\xD0\xB8\xD1\x8F";  // "Станция"
    const std::string cp866 = "\x91\xE2\xA0\xAD\xE6\xA8\xEF";
    const std::string utf8Latin =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC";  // "Grüße €"
    struct Case {
        const char* option;
        std::string configured;
        std::string inMessage;
    } cases[] = {
        {"--charset CP866", utf8, cp866},
        {"--charset CP866", cp866, cp866},
        {"--charset LATIN-1", utf8Latin,
         "Gr\xFC\xDF"
         "e ?"},
        {"--charset UTF-8",
         "Gr\x81\xE1"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"--charset UTF-8", utf8, utf8},
        {"", utf8, utf8},
        {"--kludges",
         "Gr\x81\xE1"
         "e",
         "Gr\x81\xE1"
         "e"},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.option) + " " + testing::PrintToString(c.configured);
        PosterNode node;
        PosterSetup setup;
        setup.boardName = c.configured;
        setup.fromName = c.configured;
        setup.originLine = c.configured;
        setup.comment1 = c.configured;
        node.WriteConfig(setup);
        node.AddTicket("1.tic", "files", "A.ZIP", "plain", 1);
        RunResult run = node.Run(c.option);
        ASSERT_EQ(run.exitCode, 0) << where << "\n" << run.output;
        std::vector<PacketMessage> messages = MessagesOf(node);
        ASSERT_EQ(messages.size(), 1u) << where;
        EXPECT_EQ(messages[0].subject, "New Files Received on " + c.inMessage) << where;
        EXPECT_EQ(messages[0].from, c.inMessage) << where;
        EXPECT_NE(messages[0].text.find("\r\n" + c.inMessage + "\r\n--- Quillox V1.3\r\n * Origin: " + c.inMessage +
                                        " (1:123/45)\r\n"),
                  std::string::npos)
            << where << "\n"
            << messages[0].text;
    }
}

// The file line's "Origin :" stands at the 46th byte: in a set of one byte
// a character that is its 46th character, whatever the ticket came in; a
// message in UTF-8 counts the bytes of UTF-8 text, as it always has.
TEST(NodeCharset, FileLineColumnsCountTheBytesOfTheMessagesSet) {
    const std::string name = "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.zip";  // "Файл.zip", 12 bytes
    auto fileLine = [](const std::string& shown) {
        std::string line = "Filename    :  " + shown + "  ";
        return line + std::string(45 - line.size(), ' ') + "Origin : 1:123/45\r\n";
    };
    struct Case {
        const char* option;
        std::string line;
    } cases[] = {
        {"", fileLine("????.zip")},
        {"--charset CP866", fileLine("\x94\xA0\xA9\xAB.zip")},
        {"--charset KOI8-R", fileLine("\xE6\xC1\xCA\xCC.zip")},
        {"--charset UTF-8", fileLine(name)},
    };
    for (const Case& c : cases) {
        PosterNode node;
        node.WriteConfig({});
        node.AddTicket("1.tic", "files", name, "plain", 1);
        ASSERT_EQ(node.Run(c.option).exitCode, 0) << c.option;
        std::vector<PacketMessage> messages = MessagesOf(node);
        ASSERT_EQ(messages.size(), 1u) << c.option;
        EXPECT_NE(messages[0].text.find("\r\n\r\n" + c.line + "Description :  plain\r\n"), std::string::npos)
            << c.option << "\n"
            << messages[0].text;
    }
}

// The screen, the log and the dry run decode the message's set into the
// locale's, "?" for what the locale lacks and for the C1 controls of a set
// that has them (LATIN-1's 9Bh is CSI); the packet keeps the node's bytes.
TEST(NodeCharset, ScreenLogAndDryRunShowTheMessagesSetInTheLocales) {
    struct Case {
        const char* option;
        std::string ticket;    // the file's name and its description
        std::string inPacket;  // as the message has them
        std::string inC, inUtf8;
    } cases[] = {
        {"--charset CP866", kUtf8Text, "Caf? " + kCp866Text, "Caf? ??????", "Caf? Привет"},
        {"--charset CP866 --kludges", kCp866Text, kCp866Text, "??????", "Привет"},
        {"--charset KOI8-R --kludges", kUtf8Text, "Caf? \xF0\xD2\xC9\xD7\xC5\xD4", "Caf? ??????", "Caf? Привет"},
        {"--charset LATIN-1",
         "x\x9B"
         "2J\x1B[1m\xE9",
         "x\x9B"
         "2J\x1B[1m\xE9",
         "x?2J?[1m?", "x?2J←[1mé"},
        {"--charset UTF-8", kCp437Text, "Caf\xC3\xA9", "Caf?", "Café"},
        {"--charset UTF-8 --kludges", kUtf8Text, kUtf8Text, "Caf? ??????", "Café Привет"},
    };
    for (const Case& c : cases) {
        for (bool ascii : {true, false}) {
            const std::string locale = ascii ? "C" : "C.UTF-8";
            const std::string& shown = ascii ? c.inC : c.inUtf8;
            const std::string where = std::string(c.option) + " in " + locale;
            PosterNode node;
            node.WriteConfig({});
            node.AddTicket("A.TIC", "files", c.ticket, c.ticket, 1);

            RunResult dry = node.Run(std::string("-n ") + c.option, "1991-01-05 14:37:09", locale);
            ASSERT_EQ(dry.exitCode, 0) << where << "\n" << dry.output;
            std::size_t message = dry.output.find("Message 1 of 1\r\n");
            ASSERT_NE(message, std::string::npos) << where << "\n" << dry.output;
            EXPECT_TRUE(HasLine(dry.output.substr(message), "Description :  " + shown)) << where << ": the dry run\n"
                                                                                        << dry.output.substr(message);
            EXPECT_EQ(FirstControlByte(dry.output, ascii), -1) << where;

            RunResult run = node.Run(std::string("--log poster.log ") + c.option, "1991-01-05 14:37:09", locale);
            ASSERT_EQ(run.exitCode, 0) << where << "\n" << run.output;
            EXPECT_TRUE(HasLine(run.output, "Description :  " + shown)) << where << "\n" << run.output;
            EXPECT_EQ(FirstControlByte(run.output, ascii), -1) << where;
            std::string log = ReadFile(node.root() / "poster.log");
            EXPECT_NE(log.find("] " + shown + " (size unknown) announced in FILES\n"), std::string::npos)
                << where << "\n"
                << log;
            EXPECT_NE(log.find("] Ticket A.TIC: " + shown + " (size unknown) in area FILES\n"), std::string::npos)
                << where << "\n"
                << log;
            EXPECT_EQ(FirstControlByte(log, ascii), -1) << where;

            std::vector<PacketMessage> messages = MessagesOf(node);
            ASSERT_EQ(messages.size(), 1u) << where;
            EXPECT_NE(messages[0].text.find("\r\nDescription :  " + c.inPacket + "\r\n"), std::string::npos)
                << where << "\n"
                << messages[0].text;
        }
    }
}
