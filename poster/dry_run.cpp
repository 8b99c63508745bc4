#include "poster/dry_run.h"

#include "platform/dos/append_file.h"
#include "platform/program/dos_error.h"
#include "platform/program/standard_output.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/config.h"
#include "poster/control_lines.h"
#include "poster/packet.h"
#include "poster/run.h"
#include "poster/tickets.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace poster {

namespace {

// Set only after PacketFile is open in memory, so that ShowDryRunPacket never reads back a packet
// that was not begun, even when AreaCount is above zero.
bool PacketBuilt = false;

constexpr std::size_t PacketHeaderSize = 58;
// Seven 2-byte words: type, two nodes, two nets, attribute and cost. ReadMessages has already
// consumed the type when it checks for the rest, hence its "- 2".
constexpr std::size_t MessageFixedSize = 14;

// The packet's bytes, read back from memory.
struct PacketBytes {
    std::vector<unsigned char> bytes;
    std::size_t at = 0;

    bool Has(std::size_t count) const { return at + count <= bytes.size(); }
    // Low byte first: 34h 12h gives 1234h. There is no bounds check here, so the caller must ask
    // Has first.
    std::uint16_t Word() {
        std::uint16_t value = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
        return value;
    }
    // A NUL-ended text; the rest of the packet when there is no NUL.
    std::string Text() {
        std::string text;
        while (at < bytes.size() && bytes[at] != 0) text += static_cast<char>(bytes[at++]);
        // Steps over the NUL only if one was found; otherwise the position stays at the end and
        // the next Text gives an empty string.
        if (at < bytes.size()) ++at;
        return text;
    }
};

struct ShownMessage {
    std::uint16_t OrigNet = 0, OrigNode = 0, DestNet = 0, DestNode = 0, Attribute = 0;
    std::string Date, To, From, Subject, Body;
};

std::vector<ShownMessage> ReadMessages(PacketBytes& packet) {
    std::vector<ShownMessage> messages;
    packet.at = PacketHeaderSize;
    while (packet.Has(2) && packet.Word() == 2 && packet.Has(MessageFixedSize - 2)) {
        ShownMessage message;
        message.OrigNode = packet.Word();
        message.DestNode = packet.Word();
        message.OrigNet = packet.Word();
        message.DestNet = packet.Word();
        message.Attribute = packet.Word();
        packet.at += 2;  // cost
        message.Date = packet.Text();
        message.To = packet.Text();
        message.From = packet.Text();
        message.Subject = packet.Text();
        message.Body = packet.Text();
        messages.push_back(std::move(message));
    }
    return messages;
}

// The text's lines (CR ends a line, an LF after it belongs to it), control
// lines with "^A" for their leading 01h.
std::vector<std::string> TextLines(const std::string& body) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\r' || c == '\n') {
            // Skips the LF of a CR LF pair, which would otherwise add an empty line; a lone LF
            // ends a line too.
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
        } else if (c == '\x01') {
            line += "^A";
        } else {
            line += c;
        }
    }
    // Keeps a last line that has no line end; a body that ends in CR gets no extra empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The set a message is written in, as a reader learns it: the CHRS line
// among the control lines that open its text (after the AREA line); a
// message without one is in the node's set.
CodePage SetOfMessage(const std::vector<std::string>& lines, CodePage nodeSet) {
    constexpr std::string_view Chrs = "^ACHRS: ";
    std::size_t i = !lines.empty() && lines.front().starts_with("AREA:") ? 1 : 0;
    for (; i < lines.size() && lines[i].starts_with("^A"); ++i)
        if (lines[i].starts_with(Chrs)) return CodePageOfChrs(std::string_view(lines[i]).substr(Chrs.size()));
    return nodeSet;
}

// The word after a control line's name ("^AINTL 2:250/10 1:1/2"), from the
// control lines that open the text.
std::string ControlWord(const std::vector<std::string>& lines, std::string_view name, std::size_t index) {
    std::string start = "^A" + std::string(name) + " ";
    for (const std::string& line : lines) {
        if (!line.starts_with(start)) continue;
        std::string_view rest = std::string_view(line).substr(start.size());
        for (std::size_t i = 0; i < index; ++i) rest.remove_prefix(std::min(rest.size(), rest.find(' ') + 1));
        return std::string(rest.substr(0, rest.find(' ')));
    }
    return {};
}

// A netmail's destination as a tosser reads it: the net and node of the
// header, the zone of INTL (without one, the sender's zone, else line 5's)
// and the point of TOPT.
std::string NetmailDestination(const ShownMessage& message, const std::vector<std::string>& lines) {
    const PosterSettingsRecord& s = PosterSettings;
    platform::NodeAddress to;
    to.Zone = s.Origin.HasZone() ? s.Origin.Zone : s.Destination.Zone;
    platform::NodeAddress intl;
    if (platform::ParseNodeAddress(ControlWord(lines, "INTL", 0), intl)) to.Zone = intl.Zone;
    to.Net = message.DestNet;
    to.Node = message.DestNode;
    platform::NodeAddress point;
    if (std::string topt = ControlWord(lines, "TOPT", 0); !topt.empty())
        if (platform::ParseNodeAddress("0/" + topt, point)) to.Point = point.Node;
    return AddressText(to);
}

// The attributes a rule may give, by name.
std::string FlagsText(std::uint16_t attribute) {
    std::string text;
    if (attribute & PrivateAttribute) text += "private";
    if (attribute & CrashAttribute) text += text.empty() ? "crash" : ", crash";
    return text;
}

void ShowMessage(const ShownMessage& message, std::size_t number, std::size_t count, CodePage nodeSet) {
    const PosterSettingsRecord& s = PosterSettings;
    std::vector<std::string> lines = TextLines(message.Body);
    CodePage page = SetOfMessage(lines, nodeSet);
    auto show = [page](const std::string& line) { platform::WriteOutputLine(line, page); };
    show("");
    show("Message " + std::to_string(number) + " of " + std::to_string(count));
    bool echomail = !lines.empty() && lines.front().starts_with("AREA:");
    if (echomail) {
        std::string_view tag = std::string_view(lines.front()).substr(5);
        while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
        show("Area    : " + std::string(tag));
    } else {
        show("Netmail : to " + NetmailDestination(message, lines));
    }
    show("From    : " + message.From + ", " + AddressText(s.Origin));
    show("To      : " + message.To);
    show("Subject : " + message.Subject);
    if (message.Attribute != 0) show("Flags   : " + FlagsText(message.Attribute));
    show("Date    : " + message.Date);
    show(std::string(40, '-'));
    for (const std::string& line : lines) show(line);
}

}  // namespace

void CreateDryRunPacket(std::string_view packetName) {
    // The inbound must take the packet, as in a real run: the same error
    // ends a dry run there.
    const std::string& inbound = PosterSettings.InboundDir.str();
    std::string name = inbound + std::string(packetName);
    if (int error = platform::CanCreateIn(inbound); error != platform::DosOk)
        platform::ThrowDosError(error, "WritePacketHeader", name);
    PacketFile.CreateInMemory(name, "WritePacketHeader");
    PacketBuilt = true;
}

void ShowDryRunPacket(const PosterOptions& options) {
    using platform::WriteOutputLine;
    WriteOutputLine();
    WriteOutputLine("Dry run: nothing was written, moved, re-dated or numbered");
    if (AreaCount == 0 || !PacketBuilt) {
        WriteOutputLine("No packet would be written");
        return;
    }
    PacketBytes packet;
    packet.bytes = PacketFile.ReadBack();
    std::vector<ShownMessage> messages = ReadMessages(packet);
    WriteOutputLine("The packet " + PacketName.str() + " would hold " + std::to_string(messages.size()) +
                    " message(s), in " + PosterSettings.InboundDir.str());
    CodePage nodeSet = options.Charset.value_or(CodePage::Cp437);
    for (std::size_t i = 0; i < messages.size(); ++i) ShowMessage(messages[i], i + 1, messages.size(), nodeSet);
}

std::int64_t DryRunFileSystemNow() { return platform::FileSystemNow(); }

}  // namespace poster
