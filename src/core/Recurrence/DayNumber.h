#pragma once

#include "Support/Calendar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Calendar-day arithmetic in the proleptic Gregorian calendar, without time zones: a day is
// numbered by its distance from 1970-01-01. Pure functions, safe on any thread.
namespace purslet::civil {

using DayNumber = std::int64_t;

[[nodiscard]] bool isLeapYear(std::int64_t year);
// 28-31; 0 for a month outside 1-12.
[[nodiscard]] int daysInMonth(std::int64_t year, int month);
// True for a day the calendar has (month 1-12, day within its month).
[[nodiscard]] bool isValid(CalendarDay day);

namespace detail {
// Floor division, for days before 1970 and years before 0.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
} // namespace detail

// Howard Hinnant's days_from_civil and civil_from_days; here in the header, since a month's
// plan converts every day it visits and a call each way cost more than the arithmetic.
[[nodiscard]] constexpr DayNumber number(CalendarDay day) {
    const std::int64_t y = static_cast<std::int64_t>(day.year) - (day.month <= 2 ? 1 : 0);
    const std::int64_t era = detail::floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t m = day.month;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

[[nodiscard]] constexpr CalendarDay fromNumber(DayNumber number) {
    const std::int64_t z = number + 719468;
    const std::int64_t era = detail::floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CalendarDay{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}
// ISO weekday: 0 Monday ... 6 Sunday.
[[nodiscard]] int weekday(DayNumber number);
[[nodiscard]] inline int weekday(CalendarDay day) { return weekday(number(day)); }
[[nodiscard]] inline CalendarDay adding(CalendarDay day, DayNumber count) {
    return fromNumber(number(day) + count);
}

// "yyyy-mm-dd": the form the store and the backups hold a day in.
[[nodiscard]] std::string isoText(CalendarDay day);
// The day such a text names; nothing for any other text or a day the calendar lacks.
[[nodiscard]] std::optional<CalendarDay> fromIsoText(std::string_view text);

} // namespace purslet::civil
