/*
 * Reads the local wall clock and does calendar arithmetic on it. GetDate and GetTime each take
 * their own clock reading, so a pair of calls that straddles midnight can give a date and a time
 * from different days. The other functions work on the values passed in, apart from
 * SecondsSince1970, which reads the clock in UTC.
 */
#include "platform/dos/dos_clock.h"

#include <ctime>
#include <sys/time.h>

namespace platform {

namespace {

struct LocalNow {
    struct tm tm {};
    long microseconds = 0;
};

LocalNow ReadClock() {
    LocalNow now;
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &now.tm);
    now.microseconds = tv.tv_usec;
    return now;
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year)) return 29;
    // The remainder keeps the index inside the table whatever month is passed.
    return days[(month - 1) % 12];
}

}  // namespace

DosDate GetDate() {
    LocalNow now = ReadClock();
    return DosDate{static_cast<std::uint16_t>(now.tm.tm_year + 1900), static_cast<std::uint16_t>(now.tm.tm_mon + 1),
                   static_cast<std::uint16_t>(now.tm.tm_mday), static_cast<std::uint16_t>(now.tm.tm_wday)};
}

DosTime GetTime() {
    LocalNow now = ReadClock();
    // A leap second arrives as 60 and is held at 59, the top of the DosTime range.
    return DosTime{static_cast<std::uint16_t>(now.tm.tm_hour), static_cast<std::uint16_t>(now.tm.tm_min),
                   static_cast<std::uint16_t>(now.tm.tm_sec > 59 ? 59 : now.tm.tm_sec),
                   static_cast<std::uint16_t>(now.microseconds / 10000)};
}

// 23:50 plus 20 minutes makes 70, so minute 10 and hour 24, which becomes hour 0 and one pass of
// the day loop.
void AddMinutes(DosDate& date, DosTime& time, unsigned minutes) {
    unsigned total = time.minute + minutes;
    time.minute = static_cast<std::uint16_t>(total % 60);
    unsigned hours = time.hour + total / 60;
    time.hour = static_cast<std::uint16_t>(hours % 24);
    for (unsigned days = hours / 24; days > 0; --days) {
        date.dayOfWeek = static_cast<std::uint16_t>((date.dayOfWeek + 1) % 7);
        if (date.day < DaysInMonth(date.year, date.month)) {
            ++date.day;
            continue;
        }
        date.day = 1;
        if (date.month < 12) {
            ++date.month;
        } else {
            date.month = 1;
            ++date.year;
        }
    }
}

// Seven bits of years since 1980, four of month, five of day: 2024-03-15 gives 44 * 512 + 3 * 32 +
// 15 = 22639.
std::uint16_t PackDosDate(const DosDate& date) {
    return static_cast<std::uint16_t>((date.year - 1980) * 512 + date.month * 32 + date.day);
}

// Seconds are halved to fit five bits, so an odd second is lost.
std::uint16_t PackDosTime(const DosTime& time) {
    return static_cast<std::uint16_t>(time.hour * 2048 + time.minute * 32 + time.second / 2);
}

int UtcOffsetMinutes(const DosDate& date, const DosTime& time) {
    struct tm local {};
    local.tm_year = date.year - 1900;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    // Negative makes mktime decide from the zone rules whether summer time applies, and it then
    // fills tm_gmtoff.
    local.tm_isdst = -1;
    if (mktime(&local) == static_cast<time_t>(-1)) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::uint32_t SecondsSince1970() { return static_cast<std::uint32_t>(std::time(nullptr)); }

}  // namespace platform
