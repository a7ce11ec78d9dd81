#pragma once

#include "Support/Date.h"

#include <optional>
#include <string>

// Calendar arithmetic and date texts, in the process's time zone (TZ honoured) with the
// Gregorian calendar, texts in the locale of L10n::effectiveCode. "Now" comes from Clock.
// Dates the calendar cannot place (not finite, beyond about 275,000 years) give empty texts,
// no months to add, and are returned unchanged by the start-of operations.
//
// Threads: each thread keeps its own calendar and formatters, so the calendar functions
// (calendarDay, isoDay, startOfMonth, ...) may be called from a worker, as the export does.
// The texts in the interface language (monthTitle, dayTitle, ...) also ask L10n for the
// language, which is read on the interface thread only: format those there.
namespace purslet {

// The first instant (day 1, 00:00 local time) of the date's month.
[[nodiscard]] Date startOfMonth(Date date);
// Stand-alone full month and year, "LLLL yyyy": "March 2024", "март 2024".
[[nodiscard]] std::string monthTitle(Date date);
// Stand-alone abbreviated month, "LLL": "Mar", "мар.".
[[nodiscard]] std::string shortMonthTitle(Date date);
// "Today", "Yesterday" (looked up), else the localized "d MMMM" with " yyyy" when not this year.
[[nodiscard]] std::string dayTitle(Date date);

// date plus n calendar months (the year carries; the day is kept within the target month).
[[nodiscard]] std::optional<Date> addingMonths(Date date, int months);
[[nodiscard]] bool isSameMonth(Date a, Date b);
[[nodiscard]] Date startOfDay(Date date);
[[nodiscard]] bool isToday(Date date);
[[nodiscard]] bool isYesterday(Date date);

// The local calendar day of a date, and a date from a calendar day with the time of day of another.
struct CalendarDay {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    auto operator<=>(const CalendarDay&) const = default;
};
[[nodiscard]] CalendarDay calendarDay(Date date);
// The instant of `day` at the local time of day that `timeOf` has (used by the date picker).
[[nodiscard]] Date combining(CalendarDay day, Date timeOf);
// The instant of `day` at hour:00 local time (a skipped hour resolves to the first instant after it).
[[nodiscard]] Date atLocalHour(CalendarDay day, int hour);

// Medium date style without time in the locale of L10n::effectiveCode ("Mar 7, 2024", "7 мар. 2024 г.").
[[nodiscard]] std::string mediumDateText(Date date);
// "yyyy-MM-dd" in the local time zone, en_US_POSIX digits (CSV).
[[nodiscard]] std::string isoDay(Date date);

// Tests: switch ICU's default time zone (as if TZ had been set) and drop cached calendars.
void setTimeZoneForTesting(const std::string& olsonID);

} // namespace purslet
