#pragma once

#include "Support/Date.h"

#include <unicode/uversion.h>

#include <optional>
#include <string>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

// Calendar arithmetic in the process's time zone (TZ honoured) with the Gregorian calendar.
// "Now" comes from Clock. Dates the calendar cannot place (not finite, beyond about 275,000
// years) have no months to add and are returned unchanged by the start-of operations.
//
// Threads: each thread keeps its own calendar, so every function here may be called from a
// worker, as the export does. The date texts built on it live in Localization/DateFormatting.h.
namespace purslet {

// The first instant (day 1, 00:00 local time) of the date's month.
[[nodiscard]] Date startOfMonth(Date date);
// date plus n calendar months (the year carries; the day is kept within the target month).
[[nodiscard]] std::optional<Date> addingMonths(Date date, int months);
[[nodiscard]] bool isSameMonth(Date a, Date b);
[[nodiscard]] Date startOfDay(Date date);
[[nodiscard]] bool isToday(Date date);
[[nodiscard]] bool isYesterday(Date date);

// Where a date lies from the day Clock::now() is in. A date the calendar cannot place, or any
// date while now cannot be placed, is otherYear.
enum class NearDay { today, yesterday, thisYear, otherYear };
[[nodiscard]] NearDay nearDay(Date date);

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

// For the date texts: this thread's calendar set to `date` (so a formatter given it uses its
// fields as they are, without computing them again), or null where the calendar cannot place it.
// Valid until the next call of any function here on this thread.
[[nodiscard]] icu::Calendar* calendarAt(Date date);
// Changes whenever the default time zone does: a cache of formatters (which keep the zone they
// were built in) compares it to know when to rebuild.
[[nodiscard]] unsigned timeZoneGeneration();

// Tests: switch ICU's default time zone (as if TZ had been set) and drop cached calendars.
void setTimeZoneForTesting(const std::string& olsonID);

} // namespace purslet
