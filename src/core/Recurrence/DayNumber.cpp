/*
 * Checks calendar days, finds their weekday and converts them to and from ISO text. Parsing ends
 * in isValid(), which rests on daysInMonth() and the leap-year rule, so 2023-02-29 is refused.
 */
#include "Recurrence/DayNumber.h"

#include <charconv>
#include <cstdio>

namespace purslet::civil {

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

// A C++ remainder keeps the dividend's sign, hence the added 7: day -4 (1969-12-28) gives -4 + 7 +
// 3 = 6, Sunday.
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
    // Each field must be read right to its end: "2024-1x-05" stops at the x and is refused.
    if (std::from_chars(begin, begin + 4, day.year).ptr != begin + 4 ||
        std::from_chars(begin + 5, begin + 7, day.month).ptr != begin + 7 ||
        std::from_chars(begin + 8, begin + 10, day.day).ptr != begin + 10 || !isValid(day))
        return std::nullopt;
    return day;
}

} // namespace purslet::civil
