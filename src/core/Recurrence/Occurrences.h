#pragma once

#include "Support/Calendar.h"
#include "Recurrence/OccurrenceLedger.h"
#include "Recurrence/RecurrenceRule.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Occurrence days of rules, computed from each rule's start day (see RecurrenceRule), and what
// they mean for the expenses: which are due, which are still planned in a month. Pure
// functions of the rules, the ledger and "today" (a calendar day); safe on any thread.
namespace purslet {

// One occurrence with the rule's values, changed by its exception where it has one.
struct Occurrence {
    RuleID rule = 0;
    CalendarDay day;
    std::int64_t amountCents = 0;
    std::optional<PersistentID> category;
    std::string note;
    bool operator==(const Occurrence&) const = default;
};

// Calls `visit` with the rule's scheduled days in [from, to], ascending, skipped ones included,
// until it returns false. Exceptions are not applied. Runs in time proportional to the days
// visited, wherever `from` lies.
void forEachScheduledDay(const RecurrenceRule& rule, CalendarDay from, CalendarDay to,
                         const std::function<bool(CalendarDay)>& visit);
// The scheduled days in [from, to], ascending (skipped ones included).
[[nodiscard]] std::vector<CalendarDay> scheduledDays(const RecurrenceRule& rule, CalendarDay from, CalendarDay to);
[[nodiscard]] bool isScheduled(const RecurrenceRule& rule, CalendarDay day);

// The occurrences in [from, to], ascending: skipped ones left out, changed ones changed.
[[nodiscard]] std::vector<Occurrence> occurrences(const RecurrenceRule& rule, CalendarDay from, CalendarDay to);
// The occurrence of a scheduled day (with its exception applied), skipped or not.
[[nodiscard]] Occurrence occurrenceOn(const RecurrenceRule& rule, CalendarDay day);

// The first `count` occurrences on or after `from` (skipped ones left out): what the rule
// editor lists as the next dates.
[[nodiscard]] std::vector<CalendarDay> nextDates(const RecurrenceRule& rule, CalendarDay from, std::size_t count = 5);
// The last scheduled day on or before `day`, if any.
[[nodiscard]] std::optional<CalendarDay> lastScheduledDay(const RecurrenceRule& rule, CalendarDay day);

// The occurrences of the rule up to and including `today` that have not arrived and were not
// skipped: after its handled days, not in the ledger, not skipped by an exception. None while
// the rule is paused.
[[nodiscard]] std::vector<Occurrence> dueOccurrences(const RecurrenceRule& rule, CalendarDay today,
                                                     const OccurrenceLedger& ledger);

// What the month list adds to a month: the occurrences still to come (after today), newest
// first, and the "Planned" sum, which also counts the asking rules' due occurrences not yet
// answered when the month is today's.
struct MonthPlan {
    std::vector<Occurrence> planned;
    std::int64_t plannedCents = 0;
};
[[nodiscard]] MonthPlan planMonth(std::span<const RecurrenceRule> rules, const OccurrenceLedger& ledger,
                                  int year, int month, CalendarDay today);
// A rule's part of a month's "Planned" sum.
struct RuleCents {
    RuleID rule = 0;
    std::int64_t cents = 0;
};
// planMonth, telling each rule's part of the sum in `parts` (in the rules' order; a paused rule
// has none): what a plan brought up to date one rule at a time needs (MonthPlanCache).
[[nodiscard]] MonthPlan planMonth(std::span<const RecurrenceRule> rules, const OccurrenceLedger& ledger,
                                  int year, int month, CalendarDay today, std::vector<RuleCents>* parts);

// The instant an occurrence's expense is given: 12:00 local time on its day.
[[nodiscard]] Date expenseDate(CalendarDay day);

} // namespace purslet
