#include "Recurrence/DayNumber.h"

#include <charconv>
#include <cstdio>

namespace purslet::civil {

namespace {

// Floor division, for days before 1970 and years before 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

bool isValid(CalendarDay day) {
    return day.month >= 1 && day.month <= 12 && day.day >= 1 && day.day <= daysInMonth(day.year, day.month);
}

// Howard Hinnant's days_from_civil.
DayNumber number(CalendarDay day) {
    const std::int64_t y = static_cast<std::int64_t>(day.year) - (day.month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t m = day.month;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CalendarDay fromNumber(DayNumber number) {
    const std::int64_t z = number + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CalendarDay{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

int weekday(DayNumber number) {
    // 1970-01-01 was a Thursday (ISO weekday 3, counting Monday as 0).
    return static_cast<int>(((number % 7) + 7 + 3) % 7);
}

std::string isoText(CalendarDay day) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day.year, day.month, day.day);
    return buffer;
}

std::optional<CalendarDay> fromIsoText(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    CalendarDay day;
    const char* begin = text.data();
    if (std::from_chars(begin, begin + 4, day.year).ptr != begin + 4 ||
        std::from_chars(begin + 5, begin + 7, day.month).ptr != begin + 7 ||
        std::from_chars(begin + 8, begin + 10, day.day).ptr != begin + 10 || !isValid(day))
        return std::nullopt;
    return day;
}

} // namespace purslet::civil
