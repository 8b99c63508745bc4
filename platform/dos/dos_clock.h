// The DOS date and time services, answered from the system's local time.
#pragma once

#include <cstdint>

namespace platform {

struct DosDate {
    std::uint16_t year;       // four digits
    std::uint16_t month;      // 1..12
    std::uint16_t day;        // 1..31
    std::uint16_t dayOfWeek;  // 0 = Sunday

    bool operator==(const DosDate&) const = default;
};

struct DosTime {
    std::uint16_t hour;    // 0..23
    std::uint16_t minute;  // 0..59
    std::uint16_t second;  // 0..59
    std::uint16_t hundredths;
};

DosDate GetDate();
DosTime GetTime();

// Date and time moved on by a number of minutes, carried through hour, day,
// month and year; the day of week follows.
void AddMinutes(DosDate& date, DosTime& time, unsigned minutes);

// The offset of local time from UTC at that local date and time, in
// minutes (negative west of UTC), as the time zone rules give it then.
int UtcOffsetMinutes(const DosDate& date, const DosTime& time);

// The current time in seconds since 1970, UTC.
std::uint32_t SecondsSince1970();

// The packed DOS file stamp.
std::uint16_t PackDosDate(const DosDate& date);
std::uint16_t PackDosTime(const DosTime& time);

}  // namespace platform
