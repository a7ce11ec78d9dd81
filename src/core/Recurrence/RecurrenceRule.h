#pragma once

#include "Support/Calendar.h"
#include "Models/Category.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

// A rule's identity (its row id in the store).
using RuleID = std::int64_t;

enum class RecurrenceFrequency { daily, weekly, monthly, yearly };
enum class RecurrenceEnd { never, onDay, afterCount };
// The names the store and the backups hold a frequency and an end by ("monthly", "afterCount"),
// and back: nothing for a name that is none of them.
[[nodiscard]] const char* storedName(RecurrenceFrequency frequency);
[[nodiscard]] const char* storedName(RecurrenceEnd end);
[[nodiscard]] std::optional<RecurrenceFrequency> frequencyNamed(std::string_view name);
[[nodiscard]] std::optional<RecurrenceEnd> endNamed(std::string_view name);
// How an occurrence becomes an expense: added by itself, or put on the "Due" list to be
// answered (bills whose amount varies).
enum class RecurrenceArrival { automatic, asked };

// Weekday bits of a weekly rule, Monday first (ISO 8601): bit 0 Monday ... bit 6 Sunday.
enum WeekdayBits : std::uint8_t {
    kMonday = 1U << 0,
    kTuesday = 1U << 1,
    kWednesday = 1U << 2,
    kThursday = 1U << 3,
    kFriday = 1U << 4,
    kSaturday = 1U << 5,
    kSunday = 1U << 6,
    kAllWeekdays = 0x7F,
};

// One occurrence changed or skipped without changing the rule ("This one").
struct RecurrenceException {
    CalendarDay day;       // the occurrence's own day in the rule's schedule
    bool skipped = false;  // no expense on that day
    std::optional<std::int64_t> amountCents = std::nullopt; // otherwise: the changed values, when set
    std::optional<std::string> note = std::nullopt;
    // A changed category: present with nullopt inside means "no category".
    std::optional<std::optional<PersistentID>> category = std::nullopt;
    bool operator==(const RecurrenceException&) const = default;
};

// A recurring expense. Days are calendar days, never instants: an occurrence becomes an expense
// at 12:00 local time on its day, whatever the time zone is then.
//
// Occurrences are counted from `start`, never from the previous occurrence:
// - daily: every `interval` days from start;
// - weekly: on the chosen weekdays (none chosen: the start's weekday) of every `interval`-th
//   week, weeks counted from the start's ISO week (Monday first);
// - monthly: every `interval`-th month from the start's month, on `dayOfMonth` (held to the
//   month's length: the 31st falls on 30 April and 28 or 29 February) or on its last day;
// - yearly: every `interval`-th year on the start's month and day (29 February falls on
//   28 February in common years).
// Only days on or after the start occur; an end on a day includes that day; a count counts
// every scheduled occurrence, skipped ones included.
struct RecurrenceRule {
    RuleID id = 0;
    std::int64_t amountCents = 0;
    std::optional<PersistentID> category;
    std::string note;
    CalendarDay start;
    RecurrenceFrequency frequency = RecurrenceFrequency::monthly;
    int interval = 1;
    std::uint8_t weekdays = 0; // weekly: WeekdayBits
    int dayOfMonth = 1;        // monthly: 1-31, unless lastDayOfMonth
    bool lastDayOfMonth = false;
    RecurrenceEnd end = RecurrenceEnd::never;
    CalendarDay endDay;  // RecurrenceEnd::onDay
    int endCount = 0;    // RecurrenceEnd::afterCount
    RecurrenceArrival arrival = RecurrenceArrival::automatic;
    bool paused = false;
    // Occurrences on or before this day are never due: they were handled (added, skipped) or
    // precede a change of the whole rule, which does not reach back. Unset: none handled.
    std::optional<CalendarDay> handledThrough;
    std::vector<RecurrenceException> exceptions; // ascending by day, one per day

    bool operator==(const RecurrenceRule&) const = default;

    // The exception of `day`, if any.
    [[nodiscard]] const RecurrenceException* exceptionOn(CalendarDay day) const;
    // Adds or replaces the exception of its day, keeping them sorted.
    void setException(RecurrenceException exception);
};

// Why a rule cannot be saved. The first problem found is reported.
enum class RuleProblem {
    invalidAmount,     // not more than 0 or above the largest amount of an expense
    invalidStart,      // not a day of the calendar, or outside the years 1900-9999
    zeroInterval,      // interval below 1
    intervalTooLarge,  // above 999
    zeroCount,         // an end after a count below 1
    endBeforeStart,    // an end on a day before the start
    invalidEndDay,     // an end day that is not a day of the calendar
    invalidDayOfMonth, // a monthly day outside 1-31
    invalidWeekdays,   // bits beyond Sunday
    invalidException,  // an exception with an invalid amount or day
};

inline constexpr int kMaximumInterval = 999;
// The largest amount of an expense, in cents (1,000,000 euros).
inline constexpr std::int64_t kMaximumRuleCents = 100'000'000;

// The first problem of the rule, or none when it can be saved.
[[nodiscard]] std::optional<RuleProblem> validate(const RecurrenceRule& rule);
// The problem in the interface language ("The interval must be at least 1.").
[[nodiscard]] std::string description(RuleProblem problem);

} // namespace purslet
