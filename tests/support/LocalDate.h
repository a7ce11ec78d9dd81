#pragma once

#include <ctime>

namespace purslet::testing {

// Seconds since 1970 of a local date and time in the process's time zone (CTest pins TZ), the
// way a user's calendar reads it; daylight saving is decided by the date.
inline double localSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return double(std::mktime(&parts));
}

} // namespace purslet::testing
