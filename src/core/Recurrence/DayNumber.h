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

[[nodiscard]] DayNumber number(CalendarDay day);
[[nodiscard]] CalendarDay fromNumber(DayNumber number);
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
