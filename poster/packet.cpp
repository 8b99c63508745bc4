#include "poster/packet.h"

#include "poster/config.h"
#include "poster/control_lines.h"
#include "poster/run.h"

#include <string>

namespace poster {

platform::ByteWriter PacketFile;

namespace {

const char* const DayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Strict tossers refuse longer names and subjects than the standard allows.
constexpr std::size_t MaxNameLength = 35;
constexpr std::size_t MaxSubjectLength = 71;

std::string TwoDigits(unsigned value) {
    std::string digits = std::to_string(value);
    return value < 10 ? "0" + digits : digits;
}

}  // namespace

void WriteWord(std::uint16_t value) {
    PacketFile.WriteByte(static_cast<std::uint8_t>(value & 0xFF));
    PacketFile.WriteByte(static_cast<std::uint8_t>(value >> 8));
}

void WritePacketText(std::string_view text) {
    for (char c : text) PacketFile.WriteByte(c == '\0' ? ' ' : static_cast<std::uint8_t>(c));
}

void WriteNul() { PacketFile.WriteByte(0); }

void WritePacketHeader() {
    const PosterSettings_t& s = PosterSettings;
    std::string name = s.InboundDir.str() + PacketName.str();
    PacketFile.CreateTemporary(name, "WritePacketHeader");
    WriteWord(s.OrigNode);
    WriteWord(s.DestNode);
    platform::DosDate date = platform::GetDate();
    WriteWord(date.year);
    WriteWord(static_cast<std::uint16_t>(date.month - 1));
    WriteWord(date.day);
    platform::DosTime time = platform::GetTime();
    WriteWord(time.hour);
    WriteWord(time.minute);
    WriteWord(time.second);
    WriteWord(0);  // baud
    WriteWord(2);  // packet type
    WriteWord(s.OrigNet);
    WriteWord(s.DestNet);
    // Product code, serial number and password (offsets 24 to 33).
    for (int i = 0; i < 10; ++i) PacketFile.WriteByte(0);
    // The zones, at offsets 34 and 36, only with the control lines: a
    // packet is otherwise as it always was, zones left to the tosser.
    WriteWord(WriteControlLines ? s.OrigZone : 0);
    WriteWord(WriteControlLines ? s.DestZone : 0);
    for (int i = 0; i < 20; ++i) PacketFile.WriteByte(0);
}

std::string MessageSubject(const MessagePart& part) {
    std::string subject = "New Files Received on " + PosterSettings.BoardName.str();
    if (part.Count <= 1) return subject.substr(0, MaxSubjectLength);
    std::string suffix = " (" + std::to_string(part.Number) + "/" + std::to_string(part.Count) + ")";
    return subject.substr(0, MaxSubjectLength - suffix.size()) + suffix;
}

void WriteMessageHeader(std::uint16_t AreaPosition, const MessagePart& part) {
    const PosterSettings_t& s = PosterSettings;
    WriteWord(2);
    WriteWord(s.OrigNode);
    WriteWord(s.DestNode);
    WriteWord(s.OrigNet);
    WriteWord(s.DestNet);
    WriteWord(0);  // attribute
    WriteWord(0);  // cost

    // Each area's message is dated its position in minutes after the run,
    // carried into the hour and the day, so every message has its own time.
    platform::DosDate date = platform::GetDate();
    platform::DosTime time = platform::GetTime();
    platform::AddMinutes(date, time, AreaPosition + part.MinutesLater);
    std::string year = std::to_string(date.year);
    while (year.size() < 4) year = "0" + year;
    std::string stamp = std::string(DayNames[date.dayOfWeek % 7]) + " " + TwoDigits(date.day) + " " +
                        MonthNames[(date.month - 1) % 12] + " " + year.substr(2, 2) + " " +
                        TwoDigits(time.hour) + ":" + TwoDigits(time.minute);
    WritePacketText(stamp);
    WriteNul();

    WritePacketText("All");
    WriteNul();
    WritePacketText(s.FromName.view().substr(0, MaxNameLength));
    WriteNul();
    WritePacketText(MessageSubject(part));
    WriteNul();

    if (!(s.EchoArea == std::string_view("NETMAIL"))) {
        WritePacketText("AREA: ");
        WritePacketText(s.EchoArea);
        WritePacketText("\r\n");
    }
    if (WriteControlLines) WritePacketText(ControlLines(date, time));
}

}  // namespace poster
