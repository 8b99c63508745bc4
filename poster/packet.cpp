#include "poster/packet.h"

#include "platform/dos/dos_clock.h"
#include "poster/announce_rules.h"
#include "poster/charset.h"
#include "poster/config.h"
#include "poster/control_lines.h"
#include "poster/dry_run.h"
#include "poster/run.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace poster {

platform::ByteWriter PacketFile;

namespace {

const char* const DayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Strict tossers refuse longer names and subjects than the standard allows.
constexpr std::size_t MaxNameLength = 35;
constexpr std::size_t MaxSubjectLength = 71;

std::string TwoDigits(unsigned value) {
    std::string digits = std::to_string(value);
    return value < 10 ? "0" + digits : digits;
}

// The offsets of the packet header's fields (FTS-0001, type 2, and the
// fields that type 2+ of FSC-0048 adds); the bytes of a field not named
// here, and of one not filled, are 0.
namespace PacketHeaderField {
constexpr std::size_t OrigNode = 0, DestNode = 2, Year = 4, Month = 6, Day = 8, Hour = 10, Minute = 12, Second = 14,
                      Baud = 16, PacketType = 18, OrigNet = 20, DestNet = 22, OrigZone = 34, DestZone = 36;
constexpr std::size_t AuxNet = 38, CapabilityCopy = 40, Capability = 44, OrigZone2 = 46, DestZone2 = 48, OrigPoint = 50,
                      DestPoint = 52;
// Left 0: product code (one byte), serial number (one byte), password
// (eight bytes), the product's further code and version, and its data.
[[maybe_unused]] constexpr std::size_t ProductCode = 24, SerialNumber = 25, Password = 26, ProductCodeHigh = 42,
                                       ProductMinor = 43, ProductData = 54;
}  // namespace PacketHeaderField
// Type 2+ in the capability word; its copy is byte-swapped, so that a
// reader of type 2 alone never takes it for one.
constexpr std::uint16_t TypeTwoPlus = 0x0001;
constexpr std::uint16_t NetOfAPoint = 0xFFFF;
constexpr std::size_t PacketHeaderSize = 58;

// The fixed part of a packed message's header; the date and the names
// follow it as texts.
namespace MessageHeaderField {
constexpr std::size_t MessageType = 0, OrigNode = 2, DestNode = 4, OrigNet = 6, DestNet = 8, Attribute = 10, Cost = 12;
}  // namespace MessageHeaderField
constexpr std::size_t MessageHeaderSize = 14;

// A header filled field by field, then written in one piece.
template <std::size_t Size>
struct FixedHeader {
    std::array<std::uint8_t, Size> bytes{};

    void PutWord(std::size_t offset, std::uint16_t value) {
        bytes.at(offset) = static_cast<std::uint8_t>(value & 0xFF);
        bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
    }
    void WriteOut() const { PacketFile.Write(bytes.data(), bytes.size()); }
};

}  // namespace

void WriteWord(std::uint16_t value) {
    PacketFile.WriteByte(static_cast<std::uint8_t>(value & 0xFF));
    PacketFile.WriteByte(static_cast<std::uint8_t>(value >> 8));
}

// A NUL would end the text early: it goes as a blank.
void WritePacketText(std::string_view text) {
    std::string bytes(text);
    std::replace(bytes.begin(), bytes.end(), '\0', ' ');
    PacketFile.Write(bytes.data(), bytes.size());
}

void WriteNul() { PacketFile.WriteByte(0); }

void WritePacketHeader(const PosterOptions& options) {
    using namespace PacketHeaderField;
    const PosterSettingsRecord& s = PosterSettings;
    std::string name = s.InboundDir.str() + PacketName.str();
    if (options.DryRun) CreateDryRunPacket(PacketName.str());
    else PacketFile.CreateTemporary(name, "WritePacketHeader");
    platform::DosDate date = platform::GetDate();
    platform::DosTime time = platform::GetTime();
    const platform::NodeAddress& from = s.Origin;
    const platform::NodeAddress& to = s.Destination;
    // A point's packet needs type 2+, which carries the points; a packet
    // between nodes stays type 2 as it always was.
    bool typeTwoPlus = from.IsPoint() || to.IsPoint();
    FixedHeader<PacketHeaderSize> header;
    header.PutWord(OrigNode, from.Node);  // a point's boss
    header.PutWord(DestNode, to.Node);
    header.PutWord(Year, date.year);
    header.PutWord(Month, static_cast<std::uint16_t>(date.month - 1));
    header.PutWord(Day, date.day);
    header.PutWord(Hour, time.hour);
    header.PutWord(Minute, time.minute);
    header.PutWord(Second, time.second);
    header.PutWord(Baud, 0);
    header.PutWord(PacketType, 2);
    header.PutWord(OrigNet, typeTwoPlus && from.IsPoint() ? NetOfAPoint : from.Net);
    header.PutWord(DestNet, to.Net);
    // The zones with the control lines or in type 2+: a packet between
    // nodes is otherwise as it always was, zones left to the tosser.
    if (options.WriteControlLines || typeTwoPlus) {
        header.PutWord(OrigZone, from.Zone);
        header.PutWord(DestZone, to.Zone);
    }
    if (typeTwoPlus) {
        header.PutWord(AuxNet, from.IsPoint() ? from.Net : 0);
        header.PutWord(CapabilityCopy, static_cast<std::uint16_t>(TypeTwoPlus << 8 | TypeTwoPlus >> 8));
        header.PutWord(Capability, TypeTwoPlus);
        header.PutWord(OrigZone2, from.Zone);
        header.PutWord(DestZone2, to.Zone);
        header.PutWord(OrigPoint, from.Point);
        header.PutWord(DestPoint, to.Point);
    }
    header.WriteOut();
}

namespace {

// A configured text in the message's character set, cut to the bytes of
// its header field (never half a UTF-8 character).
std::string HeaderText(std::string_view text, std::size_t maxBytes, const MessageCharset& charset) {
    std::string converted = ConfiguredTextIn(text, charset);
    if (charset.Written != CodePage::Utf8) return converted.substr(0, maxBytes);
    return std::string(CutUtf8(converted, maxBytes));
}

}  // namespace

std::string MessageSubject(const AnnounceRule& rule, const MessagePart& part) {
    std::string subject =
        rule.Subject.empty() ? "New Files Received on " + PosterSettings.BoardName.str() : rule.Subject;
    if (part.Count <= 1) return HeaderText(subject, MaxSubjectLength, part.Charset);
    std::string suffix = " (" + std::to_string(part.Number) + "/" + std::to_string(part.Count) + ")";
    return HeaderText(subject, MaxSubjectLength - suffix.size(), part.Charset) + suffix;
}

std::string AreaLine(std::string_view tag) { return "AREA: " + std::string(tag) + "\r\n"; }

void WriteMessageHeader(const AnnounceRule& rule, std::uint16_t AreaPosition, const MessagePart& part,
                        const PosterOptions& options) {
    using namespace MessageHeaderField;
    const PosterSettingsRecord& s = PosterSettings;
    // A netmail's own destination; the packet stays addressed to line 5,
    // whose tosser routes it on.
    const platform::NodeAddress to = DestinationOf(rule);
    FixedHeader<MessageHeaderSize> header;
    header.PutWord(MessageType, 2);
    // The nodes; the points of a netmail are in its FMPT and TOPT lines.
    header.PutWord(OrigNode, s.Origin.Node);
    header.PutWord(DestNode, to.Node);
    header.PutWord(OrigNet, s.Origin.Net);
    header.PutWord(DestNet, to.Net);
    header.PutWord(Attribute, rule.Attributes);
    header.PutWord(Cost, 0);
    header.WriteOut();

    // Each area's message is dated its position in minutes after the run,
    // carried into the hour and the day, so every message has its own time.
    platform::DosDate date = platform::GetDate();
    platform::DosTime time = platform::GetTime();
    platform::AddMinutes(date, time, AreaPosition + part.MinutesLater);
    std::string year = std::to_string(date.year);
    while (year.size() < 4) year = "0" + year;
    std::string stamp = std::string(DayNames[date.dayOfWeek % 7]) + " " + TwoDigits(date.day) + " " +
                        MonthNames[(date.month - 1) % 12] + " " + year.substr(2, 2) + " " + TwoDigits(time.hour) + ":" +
                        TwoDigits(time.minute);
    WritePacketText(stamp);
    WriteNul();

    WritePacketText(HeaderText(rule.To.empty() ? std::string_view("All") : rule.To, MaxNameLength, part.Charset));
    WriteNul();
    WritePacketText(HeaderText(rule.From.empty() ? s.FromName.view() : rule.From, MaxNameLength, part.Charset));
    WriteNul();
    WritePacketText(MessageSubject(rule, part));
    WriteNul();

    if (!IsNetmail(rule.Target)) WritePacketText(AreaLine(ConfiguredTextIn(rule.Target, part.Charset)));
    WritePacketText(options.WriteControlLines ? ControlLines(rule, date, time, part.Charset.Written)
                                              : AddressingLines(rule, false));
}

}  // namespace poster
