/*
 * Checks recurring expenses from day arithmetic up to the sentences that describe a rule. Small
 * builders make rules from a start day. The schedule tests compare the days such a rule produces
 * with written-out dates, and the due and plan tests add a ledger of days already dealt with. One
 * test recomputes plans from single occurrences, so that the month plan and the plain schedule
 * cannot drift apart. The last tests cover the time zones of an occurrence and the English and
 * Russian wording, for which a fixture installs the settings.
 */
#include "Recurrence/DayNumber.h"
#include "Recurrence/FrequencyText.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RecurrenceRule.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Localization/PluralText.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace purslet {
namespace {

// Takes the numbers as they are, with no check, so that tests can also build days no calendar has,
// such as 31 February.
constexpr CalendarDay day(int y, int m, int d) {
    return CalendarDay{y, m, d};
}

// Zero-padded year, month and day, so that a failed comparison prints readable dates. Ten
// characters and the terminator fit the buffer for a four-digit year, and snprintf cuts off
// anything longer.
std::string text(CalendarDay d) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buffer;
}

std::vector<std::string> texts(const std::vector<CalendarDay>& days) {
    std::vector<std::string> result;
    for (const CalendarDay& d : days) {
        result.push_back(text(d));
    }
    return result;
}

// A rule that passes validation: it needs an amount above zero and a day of the month from 1 to
// 31. The day is taken from the start. A test that wants another one, for example the 5th with a
// start on the 20th, sets dayOfMonth afterwards.
RecurrenceRule monthly(CalendarDay start, int interval = 1) {
    RecurrenceRule rule;
    rule.id = 1;
    rule.amountCents = 100;
    rule.start = start;
    rule.frequency = RecurrenceFrequency::monthly;
    rule.dayOfMonth = start.day;
    rule.interval = interval;
    return rule;
}

// Built on monthly(), so id, amount and start are filled in for the other frequencies too.
// Weekdays are not set here: a weekly rule that needs certain days sets them itself.
RecurrenceRule withFrequency(CalendarDay start, RecurrenceFrequency frequency, int interval = 1) {
    RecurrenceRule rule = monthly(start, interval);
    rule.frequency = frequency;
    return rule;
}

TEST(DayNumber, RoundTripsAndWeekdays) {
    EXPECT_EQ(civil::number(day(1970, 1, 1)), 0);
    // Weekdays run from Monday as 0 to Sunday as 6, which puts Thursday at 3.
    EXPECT_EQ(civil::weekday(day(1970, 1, 1)), 3); // Thursday
    EXPECT_EQ(civil::weekday(day(2026, 12, 28)), 0); // Monday
    // Day -25567, counted from 1970: the weekday must also come out within 0 to 6 for negative day
    // numbers.
    EXPECT_EQ(civil::weekday(day(1900, 1, 1)), 0);
    // Covers about the years -220 to 10183. The step of 997 is not a multiple of 7 and does not
    // match the length of a month or a year, so the samples fall on varied places in the calendar.
    for (civil::DayNumber n = -800000; n < 3000000; n += 997) {
        EXPECT_EQ(civil::number(civil::fromNumber(n)), n);
    }
    // The three leap-year rules in turn: 2028 divides by 4, 2100 is a century that does not divide
    // by 400, and 2000 is one that does.
    EXPECT_EQ(civil::daysInMonth(2028, 2), 29);
    EXPECT_EQ(civil::daysInMonth(2100, 2), 28);
    EXPECT_EQ(civil::daysInMonth(2000, 2), 29);
    EXPECT_FALSE(civil::isValid(day(2027, 2, 29)));
}

// The schedule of each rule, from its start day, against the days a calendar shows.
TEST(RecurrenceSchedule, TableOfRulesAndDates) {
    // from and to are the asked range, and both days belong to it. The rule itself may start
    // before the range or end after it.
    struct Case {
        const char* name;
        RecurrenceRule rule;
        CalendarDay from;
        CalendarDay to;
        std::vector<std::string> expected;
    };
    // A weekday mask of 0 stands for the weekday of the start. Weeks are counted in steps of the
    // interval from the Monday of the start's week, not from the start day.
    auto weekly = [](CalendarDay start, std::uint8_t weekdays, int interval) {
        RecurrenceRule rule = withFrequency(start, RecurrenceFrequency::weekly, interval);
        rule.weekdays = weekdays;
        return rule;
    };
    // The end day is inclusive. It need not be a day of the schedule: it merely cuts off what
    // comes later.
    auto ending = [](RecurrenceRule rule, CalendarDay end) {
        rule.end = RecurrenceEnd::onDay;
        rule.endDay = end;
        return rule;
    };
    // The count runs from the start of the rule, whatever range is asked for. With a count of 3
    // from 31 January, a range that begins on 1 April is therefore empty.
    auto counted = [](RecurrenceRule rule, int count) {
        rule.end = RecurrenceEnd::afterCount;
        rule.endCount = count;
        return rule;
    };
    // With this flag the day of the month taken from the start is ignored: a start on 10 January
    // gives 31 January first, then 28 February.
    auto lastDay = [](CalendarDay start, int interval = 1) {
        RecurrenceRule rule = monthly(start, interval);
        rule.lastDayOfMonth = true;
        return rule;
    };
    // A month too short for the rule's day uses its last day, and the next month goes back to the
    // rule's own day: 31 January, 28 February, 31 March. For two-week steps from Wednesday 6
    // January 2027 the weeks begin on 4 and 18 January. Monday the 4th is before the start, so the
    // days are the 8th, 18th and 22nd. Asked ten years on, the step must still fit: 28 December
    // 2026 to 1 December 2036 is 3626 days, or 259 steps of 14.
    const std::vector<Case> cases = {
        {"monthly on the 31st over two years", monthly(day(2027, 1, 31)), day(2027, 1, 1), day(2028, 12, 31),
         {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31", "2027-06-30", "2027-07-31",
          "2027-08-31", "2027-09-30", "2027-10-31", "2027-11-30", "2027-12-31", "2028-01-31", "2028-02-29",
          "2028-03-31", "2028-04-30", "2028-05-31", "2028-06-30", "2028-07-31", "2028-08-31", "2028-09-30",
          "2028-10-31", "2028-11-30", "2028-12-31"}},
        {"monthly on the 30th: February clamps, March returns to the 30th", monthly(day(2027, 1, 30)),
         day(2027, 1, 1), day(2028, 4, 30),
         {"2027-01-30", "2027-02-28", "2027-03-30", "2027-04-30", "2027-05-30", "2027-06-30", "2027-07-30",
          "2027-08-30", "2027-09-30", "2027-10-30", "2027-11-30", "2027-12-30", "2028-01-30", "2028-02-29",
          "2028-03-30", "2028-04-30"}},
        {"monthly on the 29th: only common-year February clamps", monthly(day(2027, 1, 29)), day(2027, 1, 1),
         day(2028, 3, 31),
         {"2027-01-29", "2027-02-28", "2027-03-29", "2027-04-29", "2027-05-29", "2027-06-29", "2027-07-29",
          "2027-08-29", "2027-09-29", "2027-10-29", "2027-11-29", "2027-12-29", "2028-01-29", "2028-02-29",
          "2028-03-29"}},
        {"every 3 months from 30 November", monthly(day(2027, 11, 30), 3), day(2027, 1, 1), day(2029, 3, 1),
         {"2027-11-30", "2028-02-29", "2028-05-30", "2028-08-30", "2028-11-30", "2029-02-28"}},
        {"yearly on 29 February, 2027-2029 and the next leap year",
         withFrequency(day(2024, 2, 29), RecurrenceFrequency::yearly), day(2027, 1, 1), day(2032, 12, 31),
         {"2027-02-28", "2028-02-29", "2029-02-28", "2030-02-28", "2031-02-28", "2032-02-29"}},
        {"every 2 years from 29 February", withFrequency(day(2024, 2, 29), RecurrenceFrequency::yearly, 2),
         day(2024, 1, 1), day(2030, 12, 31), {"2024-02-29", "2026-02-28", "2028-02-29", "2030-02-28"}},
        {"last day of the month", lastDay(day(2027, 1, 10)), day(2027, 1, 1), day(2028, 3, 31),
         {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31", "2027-06-30", "2027-07-31",
          "2027-08-31", "2027-09-30", "2027-10-31", "2027-11-30", "2027-12-31", "2028-01-31", "2028-02-29",
          "2028-03-31"}},
        {"last day every 2 months from 31 January", lastDay(day(2028, 1, 31), 2), day(2028, 1, 1),
         day(2028, 12, 31), {"2028-01-31", "2028-03-31", "2028-05-31", "2028-07-31", "2028-09-30", "2028-11-30"}},
        {"monthly on a day before the start day begins next month",
         [] {
             // The 5th of January is before the start on the 20th, so it is dropped and not moved.
             // The schedule begins on 5 February.
             RecurrenceRule rule = monthly(day(2027, 1, 20));
             rule.dayOfMonth = 5;
             return rule;
         }(),
         day(2027, 1, 1), day(2027, 4, 30), {"2027-02-05", "2027-03-05", "2027-04-05"}},
        {"daily every 3 days", withFrequency(day(2027, 2, 26), RecurrenceFrequency::daily, 3), day(2027, 2, 1),
         day(2027, 3, 12), {"2027-02-26", "2027-03-01", "2027-03-04", "2027-03-07", "2027-03-10"}},
        {"daily, asked from the middle", withFrequency(day(2027, 2, 26), RecurrenceFrequency::daily, 3),
         day(2027, 3, 5), day(2027, 3, 8), {"2027-03-07"}},
        // 2027-01-06 is a Wednesday; its ISO week starts Monday 2027-01-04.
        {"weekly on the start's weekday", weekly(day(2027, 1, 6), 0, 1), day(2027, 1, 1), day(2027, 1, 31),
         {"2027-01-06", "2027-01-13", "2027-01-20", "2027-01-27"}},
        {"every 2 weeks on Monday and Friday from a Wednesday: the start week's Monday is before the start",
         weekly(day(2027, 1, 6), kMonday | kFriday, 2), day(2027, 1, 1), day(2027, 2, 14),
         {"2027-01-08", "2027-01-18", "2027-01-22", "2027-02-01", "2027-02-05"}},
        {"every 3 weeks on Sunday (the last day of the ISO week)", weekly(day(2027, 1, 4), kSunday, 3),
         day(2027, 1, 1), day(2027, 3, 1), {"2027-01-10", "2027-01-31", "2027-02-21"}},
        {"every 2 weeks on Mondays, across a year end", weekly(day(2026, 12, 28), kMonday, 2), day(2026, 12, 1),
         day(2027, 2, 1), {"2026-12-28", "2027-01-11", "2027-01-25"}},
        {"every 2 weeks, asked from far later", weekly(day(2026, 12, 28), kMonday, 2), day(2036, 12, 1),
         day(2036, 12, 31), {"2036-12-01", "2036-12-15", "2036-12-29"}},
        {"end on a day includes that day", ending(monthly(day(2027, 1, 15)), day(2027, 4, 15)), day(2027, 1, 1),
         day(2027, 12, 31), {"2027-01-15", "2027-02-15", "2027-03-15", "2027-04-15"}},
        {"end on the day before an occurrence excludes it", ending(monthly(day(2027, 1, 15)), day(2027, 4, 14)),
         day(2027, 1, 1), day(2027, 12, 31), {"2027-01-15", "2027-02-15", "2027-03-15"}},
        {"end on the day February's occurrence is held to includes it",
         ending(monthly(day(2027, 1, 31)), day(2027, 2, 28)), day(2027, 1, 1), day(2027, 12, 31),
         {"2027-01-31", "2027-02-28"}},
        {"end on the 30th of a month with 31 days excludes its occurrence",
         ending(monthly(day(2027, 1, 31)), day(2027, 3, 30)), day(2027, 1, 1), day(2027, 12, 31),
         {"2027-01-31", "2027-02-28"}},
        {"end on a day, every 2 weeks: the end's week is not a week of the rule",
         ending(weekly(day(2027, 1, 4), kMonday, 2), day(2027, 1, 25)), day(2027, 1, 1), day(2027, 3, 1),
         {"2027-01-04", "2027-01-18"}},
        {"end after a count, every 2 weeks on two days across a year end",
         counted(weekly(day(2027, 12, 20), kMonday | kFriday, 2), 4), day(2027, 12, 1), day(2028, 3, 1),
         {"2027-12-20", "2027-12-24", "2028-01-03", "2028-01-07"}},
        {"end after a count", counted(monthly(day(2027, 1, 31)), 3), day(2027, 1, 1), day(2027, 12, 31),
         {"2027-01-31", "2027-02-28", "2027-03-31"}},
        {"end after a count, asked after the last one", counted(monthly(day(2027, 1, 31)), 3), day(2027, 4, 1),
         day(2027, 12, 31), {}},
        {"end after a count, asked from the last one", counted(monthly(day(2027, 1, 31)), 3), day(2027, 3, 31),
         day(2027, 12, 31), {"2027-03-31"}},
        {"count of a weekly rule counts weekdays, not weeks, and not those before the start",
         counted(weekly(day(2027, 1, 6), kMonday | kWednesday | kFriday, 1), 4), day(2027, 1, 1),
         day(2027, 2, 28), {"2027-01-06", "2027-01-08", "2027-01-11", "2027-01-13"}},
        {"count of a weekly rule asked from the middle",
         counted(weekly(day(2027, 1, 6), kMonday | kWednesday | kFriday, 2), 5), day(2027, 1, 19),
         day(2027, 2, 28), {"2027-01-20", "2027-01-22"}},
        {"count of a monthly rule whose first month's day is before the start",
         counted(
             [] {
                 // The dropped 5 January must not use up a place in the count: two occurrences are
                 // 5 February and 5 March.
                 RecurrenceRule rule = monthly(day(2027, 1, 20));
                 rule.dayOfMonth = 5;
                 return rule;
             }(),
             2),
         day(2027, 1, 1), day(2027, 12, 31), {"2027-02-05", "2027-03-05"}},
        {"nothing before the start", monthly(day(2027, 6, 15)), day(2027, 1, 1), day(2027, 6, 14), {}},
    };
    for (const Case& c : cases) {
        // Days are compared as text, in order, so a missing, extra or misplaced day shows up as a
        // date in the failure message.
        EXPECT_EQ(texts(scheduledDays(c.rule, c.from, c.to)), c.expected) << c.name;
    }
}

TEST(RecurrenceSchedule, NextDatesLeaveSkippedOnesOutAndStopAtTheEnd) {
    RecurrenceRule rule = monthly(day(2027, 1, 31));
    // With no number given, five dates are returned.
    EXPECT_EQ(texts(nextDates(rule, day(2027, 1, 1))),
              (std::vector<std::string>{"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31"}));
    // A skipped day: the schedule goes on behind it, but the day is not offered.
    rule.setException({day(2027, 2, 28), true});
    // This exception changes the amount of the day and leaves the day itself in place.
    rule.setException({day(2027, 4, 30), false, 250});
    // The skipped 28 February does not use up one of the three dates asked for, so the list runs
    // on to 31 May.
    EXPECT_EQ(texts(nextDates(rule, day(2027, 2, 1), 3)),
              (std::vector<std::string>{"2027-03-31", "2027-04-30", "2027-05-31"}));
    rule.end = RecurrenceEnd::afterCount;
    rule.endCount = 3;
    // The rule's own count works the other way: its three places are 31 January, 28 February and
    // 31 March, and the skipped one keeps its place. Two dates are left, and no April date moves
    // up to replace it.
    EXPECT_EQ(texts(nextDates(rule, day(2027, 1, 1))), (std::vector<std::string>{"2027-01-31", "2027-03-31"}));

    const auto changed = occurrences(rule, day(2027, 1, 1), day(2027, 12, 31));
    ASSERT_EQ(changed.size(), 2U);
    // The second occurrence is 31 March, which has no exception and so carries the rule's amount.
    EXPECT_EQ(changed[1].amountCents, 100);
    rule.endCount = 5;
    // With five places the schedule reaches 30 April again, and the amount of its exception
    // applies there.
    EXPECT_EQ(occurrences(rule, day(2027, 4, 1), day(2027, 4, 30)).at(0).amountCents, 250);
    // The latest scheduled day up to the given one. 29 April is a day short of April's occurrence,
    // so the answer is March's. Before the first occurrence there is no such day.
    EXPECT_EQ(lastScheduledDay(rule, day(2027, 4, 29)), day(2027, 3, 31));
    EXPECT_EQ(lastScheduledDay(rule, day(2027, 1, 30)), std::nullopt);
}

TEST(RecurrenceValidation, RefusesWithTheReason) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(RecurrenceRule&);
        // The problem validate must report, or nullopt for a rule it accepts.
        std::optional<RuleProblem> expected;
    };
    const Case cases[] = {
        {"a sound rule", [](RecurrenceRule&) {}, std::nullopt},
        {"interval 0", [](RecurrenceRule& r) { r.interval = 0; }, RuleProblem::zeroInterval},
        {"interval 1000", [](RecurrenceRule& r) { r.interval = 1000; }, RuleProblem::intervalTooLarge},
        {"count 0",
         [](RecurrenceRule& r) {
             r.end = RecurrenceEnd::afterCount;
             r.endCount = 0;
         },
         RuleProblem::zeroCount},
        {"end before start",
         [](RecurrenceRule& r) {
             r.end = RecurrenceEnd::onDay;
             // One day before the start on 31 January, the nearest end that is refused. The next
             // case shows that an end on the start day itself is accepted and allows a single
             // occurrence.
             r.endDay = day(2027, 1, 30);
         },
         RuleProblem::endBeforeStart},
        {"end on the start day",
         [](RecurrenceRule& r) {
             r.end = RecurrenceEnd::onDay;
             r.endDay = r.start;
         },
         std::nullopt},
        {"day of month 0", [](RecurrenceRule& r) { r.dayOfMonth = 0; }, RuleProblem::invalidDayOfMonth},
        {"day of month 32", [](RecurrenceRule& r) { r.dayOfMonth = 32; }, RuleProblem::invalidDayOfMonth},
        {"day of month ignored on the last day",
         [](RecurrenceRule& r) {
             // 0 is refused as a day of the month in the case above, but it is not looked at once
             // the rule uses the last day.
             r.dayOfMonth = 0;
             r.lastDayOfMonth = true;
         },
         std::nullopt},
        {"amount 0", [](RecurrenceRule& r) { r.amountCents = 0; }, RuleProblem::invalidAmount},
        {"negative amount", [](RecurrenceRule& r) { r.amountCents = -5; }, RuleProblem::invalidAmount},
        {"amount above 1,000,000", [](RecurrenceRule& r) { r.amountCents = 100'000'001; },
         RuleProblem::invalidAmount},
        {"31 February", [](RecurrenceRule& r) { r.start = day(2027, 2, 31); }, RuleProblem::invalidStart},
        {"weekday bits beyond Sunday",
         [](RecurrenceRule& r) {
             r.frequency = RecurrenceFrequency::weekly;
             // The eighth bit, one more than a week has days.
             r.weekdays = 0x80;
         },
         RuleProblem::invalidWeekdays},
        {"exception with an invalid amount",
         [](RecurrenceRule& r) { r.exceptions.push_back({day(2027, 2, 28), false, 0}); },
         RuleProblem::invalidException},
    };
    for (const Case& c : cases) {
        // A fresh sound rule for each case, so that one change cannot hide or cause the problem
        // expected of the next.
        RecurrenceRule rule = monthly(day(2027, 1, 31));
        c.change(rule);
        EXPECT_EQ(validate(rule), c.expected) << c.name;
    }
}

// The schedule functions are given the rule without a call to validate. They must return an empty
// list by themselves, since an interval of 0 gives no step to move forward by.
TEST(RecurrenceSchedule, InvalidRulesScheduleNothing) {
    RecurrenceRule rule = monthly(day(2027, 1, 31));
    rule.interval = 0;
    EXPECT_TRUE(scheduledDays(rule, day(2027, 1, 1), day(2030, 1, 1)).empty());
    rule.interval = 1;
    rule.end = RecurrenceEnd::afterCount;
    rule.endCount = 0;
    EXPECT_TRUE(nextDates(rule, day(2027, 1, 1)).empty());
}

TEST(RecurrenceDue, LedgerHandledDaysSkipsAndPause) {
    RecurrenceRule rule = withFrequency(day(2027, 3, 1), RecurrenceFrequency::daily);
    rule.id = 7;
    OccurrenceLedger ledger;
    // Both ends count: 1 to 10 March are ten daily occurrences, today included.
    EXPECT_EQ(dueOccurrences(rule, day(2027, 3, 10), ledger).size(), 10U);
    ledger.add({7, day(2027, 3, 2), LedgerState::added, 42});
    ledger.add({7, day(2027, 3, 3), LedgerState::skipped, std::nullopt});
    // A second entry for the same rule and day is turned away, even with another state and another
    // expense. This keeps one occurrence from being recorded twice.
    EXPECT_FALSE(ledger.add({7, day(2027, 3, 3), LedgerState::added, 43})) << "unique on (rule, day)";
    // An entry of another rule: 4 March must stay due for rule 7.
    ledger.add({8, day(2027, 3, 4), LedgerState::added, 44});
    rule.setException({day(2027, 3, 5), true});
    const auto due = dueOccurrences(rule, day(2027, 3, 10), ledger);
    std::vector<CalendarDay> dueDays;
    for (const Occurrence& o : due) {
        dueDays.push_back(o.day);
    }
    // Of the ten days, the 2nd and 3rd are in the ledger and the 5th is skipped by an exception,
    // which leaves seven. It makes no difference to the result whether a ledger entry says added
    // or skipped.
    EXPECT_EQ(texts(dueDays), (std::vector<std::string>{"2027-03-01", "2027-03-04", "2027-03-06", "2027-03-07",
                                                         "2027-03-08", "2027-03-09", "2027-03-10"}));
    // Days up to and including this one count as dealt with, even without a ledger entry, so just
    // the 9th and 10th remain due.
    rule.handledThrough = day(2027, 3, 8);
    EXPECT_EQ(dueOccurrences(rule, day(2027, 3, 10), ledger).size(), 2U);
    // A paused rule has nothing due, although those two days are still open.
    rule.paused = true;
    EXPECT_TRUE(dueOccurrences(rule, day(2027, 3, 10), ledger).empty());

    EXPECT_EQ(ledger.findExpense(42)->day, day(2027, 3, 2));
    // This cuts the link to the expense and keeps the entry. If the entry went too, 2 March would
    // become due again and the deleted expense could come back.
    ledger.forgetExpense(42);
    EXPECT_EQ(ledger.findExpense(42), nullptr);
    EXPECT_TRUE(ledger.contains(7, day(2027, 3, 2))) << "a deleted expense stays in the ledger";
}

TEST(RecurrencePlan, PlannedRowsAndSumOfAMonth) {
    RecurrenceRule rent = monthly(day(2027, 1, 31));
    rent.id = 1;
    rent.amountCents = 90000;
    RecurrenceRule pass = withFrequency(day(2027, 3, 1), RecurrenceFrequency::weekly);
    pass.id = 2;
    pass.amountCents = 1500;
    pass.weekdays = kMonday;
    RecurrenceRule power = monthly(day(2027, 1, 5));
    power.id = 3;
    power.amountCents = 6000;
    // A rule that asks before it adds. Its days that are due but unanswered still count in the sum
    // of the current month, unlike those of the other rules here.
    power.arrival = RecurrenceArrival::asked;
    RecurrenceRule paused = monthly(day(2027, 1, 20));
    paused.id = 4;
    // Without the pause its 20 March would be after today and would show up in the plan for March.
    paused.paused = true;
    const std::vector<RecurrenceRule> rules = {rent, pass, power, paused};
    OccurrenceLedger ledger;
    ledger.add({3, day(2027, 1, 5), LedgerState::added, 1}); // January's bill answered, February's not

    // Today 15 March 2027 (Monday): Mondays 22 and 29 remain, the rent on the 31st; power's 5 March
    // and 5 February are due and unanswered.
    const MonthPlan march = planMonth(rules, ledger, 2027, 3, day(2027, 3, 15));
    std::vector<CalendarDay> plannedDays;
    for (const Occurrence& o : march.planned) {
        plannedDays.push_back(o.day);
    }
    // The rows are the days after today, newest first. Power's open bills of 5 February and 5
    // March are not among them.
    EXPECT_EQ(texts(plannedDays), (std::vector<std::string>{"2027-03-31", "2027-03-29", "2027-03-22"}));
    // The sum holds more than the rows: 90000 for the rent, 3000 for two Mondays and 12000 for the
    // two open bills, 105000 cents together.
    EXPECT_EQ(march.plannedCents, 90000 + 1500 * 2 + 6000 * 2);

    const MonthPlan april = planMonth(rules, ledger, 2027, 4, day(2027, 3, 15));
    // The rent on the 30th, the Mondays 5, 12, 19 and 26, and power on the 5th. The open bills of
    // earlier months are counted in the month of today alone, so they do not appear in this sum
    // again.
    EXPECT_EQ(april.planned.size(), 1U + 4U + 1U);
    EXPECT_EQ(april.plannedCents, 90000 + 1500 * 4 + 6000);

    // A month that is over has no plan. The bill of 5 February is still open, but it is counted
    // under March.
    const MonthPlan february = planMonth(rules, ledger, 2027, 2, day(2027, 3, 15));
    EXPECT_TRUE(february.planned.empty());
    EXPECT_EQ(february.plannedCents, 0);
}

// A clock once ahead let days of this month arrive early: they are in the ledger, and the month
// plans only the days not yet there, whatever else the ledger holds of the rule.
TEST(RecurrencePlan, DaysThatArrivedEarlyAreNotPlannedAgain) {
    RecurrenceRule pass = withFrequency(day(2027, 3, 1), RecurrenceFrequency::weekly);
    pass.id = 2;
    pass.amountCents = 1500;
    pass.weekdays = kMonday;
    RecurrenceRule daily = withFrequency(day(2027, 3, 1), RecurrenceFrequency::daily);
    daily.id = 5;
    daily.amountCents = 100;
    OccurrenceLedger ledger;
    // The day of the month doubles as the expense id, which gives the four entries different ids.
    for (const CalendarDay d : {day(2027, 3, 1), day(2027, 3, 8), day(2027, 3, 15), day(2027, 3, 22)})
        ledger.add({2, d, LedgerState::added, d.day});
    // A skipped day on or before today, to check that an entry in the past takes nothing from the
    // days still to come.
    ledger.add({5, day(2027, 3, 10), LedgerState::skipped, std::nullopt});

    struct Case {
        RuleID rule;
        CalendarDay from;
        bool expected;
    };
    // The given day itself is included: the entry of 22 March is found from the 22nd but not from
    // the 23rd. A skipped entry counts as well, and a rule without entries gives false.
    for (const Case& c : {Case{2, day(2027, 3, 16), true}, Case{2, day(2027, 3, 22), true},
                          Case{2, day(2027, 3, 23), false}, Case{5, day(2027, 3, 10), true},
                          Case{5, day(2027, 3, 11), false}, Case{9, day(2027, 1, 1), false}}) {
        EXPECT_EQ(ledger.hasEntryFrom(c.rule, c.from), c.expected) << c.rule << " " << text(c.from);
    }

    // Today Monday 15 March; the 22nd arrived while the clock showed a later day.
    const MonthPlan march = planMonth(std::vector<RecurrenceRule>{pass, daily}, ledger, 2027, 3, day(2027, 3, 15));
    std::vector<CalendarDay> passDays;
    std::size_t dailyDays = 0;
    for (const Occurrence& o : march.planned) {
        // The plan mixes the rows of both rules, so they are separated by rule id before they are
        // checked.
        if (o.rule == 2)
            passDays.push_back(o.day);
        else
            ++dailyDays;
    }
    // After today the Mondays are 22 and 29 March, and the 22nd is already in the ledger.
    EXPECT_EQ(texts(passDays), (std::vector<std::string>{"2027-03-29"}));
    EXPECT_EQ(dailyDays, 16U); // 16 to 31 March
    // 1500 for the one Monday left and 1600 for sixteen daily amounts, 3100 cents. The daily
    // rule's unrecorded days up to the 15th add nothing, since the rule does not ask.
    EXPECT_EQ(march.plannedCents, 1500 + 16 * 100);

    // Without this entry the latest one is 15 March, so nothing is recorded from the 16th on, and
    // the 22nd returns to the plan beside the 29th.
    ledger.remove(2, day(2027, 3, 22));
    EXPECT_FALSE(ledger.hasEntryFrom(2, day(2027, 3, 16)));
    EXPECT_EQ(planMonth(std::vector<RecurrenceRule>{pass}, ledger, 2027, 3, day(2027, 3, 15)).planned.size(), 2U);
}

// The month plan and the due occurrences read each rule's exceptions and ledger days beside its
// schedule; here they are held against the schedule read one day at a time, over rules that
// mix every frequency, ends, skipped and changed days, days recorded ahead and handled days.
TEST(RecurrencePlan, PlansAgreeWithTheScheduleReadDayByDay) {
    std::vector<RecurrenceRule> rules;
    // Ids follow the order of the calls, 1 to 6, and the ledger below refers to them, so a rule
    // put in between would shift its entries to other rules. Amounts differ by rule, which makes a
    // mix-up visible in the sums. The rule is copied here: later changes to the local variable
    // have no effect.
    auto add = [&](RecurrenceRule rule) {
        rule.id = RuleID(rules.size() + 1);
        rule.amountCents = 100 * rule.id;
        rules.push_back(std::move(rule));
    };
    RecurrenceRule coffee = withFrequency(day(2026, 12, 30), RecurrenceFrequency::daily, 3);
    coffee.setException({day(2027, 3, 20), true});
    coffee.setException({day(2027, 3, 23), false, 777, "Big cup"});
    // 33 days after the start and so a day of the three-day step. It is before today, which puts a
    // skip among the days checked as due.
    coffee.setException({day(2027, 2, 1), true});
    add(coffee);
    RecurrenceRule pass = withFrequency(day(2027, 1, 4), RecurrenceFrequency::weekly, 2);
    pass.weekdays = kMonday | kFriday;
    pass.end = RecurrenceEnd::afterCount;
    // Seven weeks of two days, from 4 January to 2 April, make 14, and Monday 12 April is the
    // 15th. The rule therefore ends within the months checked below.
    pass.endCount = 15;
    pass.arrival = RecurrenceArrival::asked;
    add(pass);
    add(monthly(day(2027, 1, 31)));
    // Two-month steps from November reach the last days of January, March, May, July and
    // September. The end day is thus itself an occurrence, and it must be included.
    RecurrenceRule lastDay = monthly(day(2026, 11, 30), 2);
    lastDay.lastDayOfMonth = true;
    lastDay.end = RecurrenceEnd::onDay;
    lastDay.endDay = day(2027, 9, 30);
    lastDay.setException({day(2027, 3, 31), false, std::nullopt, std::nullopt, std::optional<PersistentID>(4)});
    add(lastDay);
    // Its days up to today are 29 February 2024 and 28 February of 2025, 2026 and 2027. The ledger
    // holds the one of 2025, so three are open.
    RecurrenceRule leap = withFrequency(day(2024, 2, 29), RecurrenceFrequency::yearly);
    leap.arrival = RecurrenceArrival::asked;
    add(leap);
    RecurrenceRule bill = monthly(day(2026, 10, 5));
    bill.arrival = RecurrenceArrival::asked;
    // October to December are dealt with by this date alone. January and March are in the ledger,
    // which leaves 5 February due, with the changed amount of 4321.
    bill.handledThrough = day(2026, 12, 31);
    bill.setException({day(2027, 2, 5), false, 4321});
    add(bill);

    OccurrenceLedger ledger;
    // The entry for rule 3 on 30 April is after today: the occurrence of that month is already
    // recorded and must be missing from April's plan.
    for (const auto& [rule, d] : std::vector<std::pair<RuleID, CalendarDay>>{
             {1, day(2027, 3, 17)}, {1, day(2027, 3, 29)}, {2, day(2027, 1, 4)}, {2, day(2027, 3, 26)},
             {5, day(2025, 2, 28)}, {6, day(2027, 1, 5)}, {6, day(2027, 3, 5)}, {3, day(2027, 4, 30)}}) {
        ledger.add({rule, d, LedgerState::added, std::nullopt});
    }

    const CalendarDay today = day(2027, 3, 15);
    for (const RecurrenceRule& rule : rules) {
        std::vector<Occurrence> expected;
        // The first day that can be due: the day after the handled ones, or the start of the rule.
        // For rule 6 that is 1 January 2027.
        const CalendarDay from = rule.handledThrough ? civil::adding(*rule.handledThrough, 1) : rule.start;
        for (const Occurrence& o : occurrences(rule, from, today)) {
            if (!ledger.contains(rule.id, o.day))
                expected.push_back(o);
        }
        // Whole occurrences are compared, in order, and not just their days.
        EXPECT_EQ(dueOccurrences(rule, today, ledger), expected) << "rule " << rule.id;
    }
    for (int month = 1; month <= 12; ++month) {
        const CalendarDay first = day(2027, month, 1);
        const CalendarDay last = day(2027, month, civil::daysInMonth(2027, month));
        std::vector<Occurrence> expected;
        std::int64_t cents = 0;
        for (const RecurrenceRule& rule : rules) {
            // Planned days begin tomorrow. For January and February that is after the last day of
            // the month, so the range is empty and nothing is expected. For March it starts on the
            // 16th, and for later months on the 1st.
            for (const Occurrence& o : occurrences(rule, std::max(first, civil::adding(today, 1)), last)) {
                if (!ledger.contains(rule.id, o.day)) {
                    expected.push_back(o);
                    cents += o.amountCents;
                }
            }
            // March is the month of today, the one that also takes the open days of the asking
            // rules: ten of rule 2 at 200, three of rule 5 at 500 and one of 4321, 7821 cents in
            // all. They go into the sum and not into the rows. dueOccurrences may be used here
            // because the loop above has checked it.
            if (month == 3 && rule.arrival == RecurrenceArrival::asked) {
                for (const Occurrence& o : dueOccurrences(rule, today, ledger))
                    cents += o.amountCents;
            }
        }
        // Newest day first. The sort is stable, so occurrences on the same day stay in the order
        // of the rules, and the plan has to return them in that order too.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Occurrence& a, const Occurrence& b) { return b.day < a.day; });
        const MonthPlan plan = planMonth(rules, ledger, 2027, month, today);
        EXPECT_EQ(plan.planned, expected) << "month " << month;
        EXPECT_EQ(plan.plannedCents, cents) << "month " << month;
    }
}

TEST(RecurrenceDates, AnOccurrenceIsNoonOnItsDayInAnyZone) {
    for (const char* zone : {"Europe/Berlin", "Australia/Sydney", "America/New_York", "Pacific/Apia"}) {
        setTimeZoneForTesting(zone);
        // DST changes in the zones above fall on these days.
        for (const CalendarDay d : {day(2027, 3, 28), day(2027, 10, 31), day(2027, 4, 4), day(2027, 10, 3),
                                    day(2027, 3, 14), day(2027, 1, 31)}) {
            const Date noon = expenseDate(d);
            // The way back must give the same day in the same zone. Noon is far enough from
            // midnight for a clock change of an hour not to push it into the day before or after.
            EXPECT_EQ(calendarDay(noon), d) << zone << " " << text(d);
            EXPECT_EQ(startOfDay(noon), startOfDay(combining(d, noon)));
        }
    }
    // The zone stays set after this test, so it is put back to one fixed value for whatever runs
    // next in this process.
    setTimeZoneForTesting("Europe/Berlin");
}

class FrequencyTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
    }
    // The pointer to m_settings is cleared while the member still exists.
    void TearDown() override { UserSettings::setStandard(nullptr); }
    void setLanguage(const char* code) { m_settings.setString("appLanguage", code); }
    UserSettings m_settings;
};

TEST_F(FrequencyTextTest, BothLanguagesWithPluralForms) {
    struct Case {
        RecurrenceRule rule;
        const char* english;
        const char* russian;
    };
    // The start is a Monday, so a mask of 0 must read "on Mondays", just as the schedule takes the
    // weekday of the start.
    auto weekly = [](int interval, std::uint8_t weekdays) {
        RecurrenceRule rule = withFrequency(day(2027, 1, 4), RecurrenceFrequency::weekly, interval);
        rule.weekdays = weekdays;
        return rule;
    };
    RecurrenceRule last = monthly(day(2027, 1, 31));
    last.lastDayOfMonth = true;
    // A copy, so that the interval of 5 does not change the plain monthly case.
    RecurrenceRule lastEvery5 = last;
    lastEvery5.interval = 5;
    const std::vector<Case> cases = {
        {withFrequency(day(2027, 1, 4), RecurrenceFrequency::daily), "Daily", "Ежедневно"},
        {withFrequency(day(2027, 1, 4), RecurrenceFrequency::daily, 21), "Every 21 days", "Каждый 21 день"},
        {withFrequency(day(2027, 1, 4), RecurrenceFrequency::daily, 3), "Every 3 days", "Каждые 3 дня"},
        {withFrequency(day(2027, 1, 4), RecurrenceFrequency::daily, 11), "Every 11 days", "Каждые 11 дней"},
        {weekly(2, kMonday), "Every 2 weeks on Mondays", "Каждые 2 недели по понедельникам"},
        {weekly(1, kMonday | kThursday), "Weekly on Mondays and Thursdays", "Еженедельно по понедельникам и четвергам"},
        {weekly(5, kFriday), "Every 5 weeks on Fridays", "Каждые 5 недель по пятницам"},
        {weekly(1, 0), "Weekly on Mondays", "Еженедельно по понедельникам"},
        {last, "Monthly on the last day", "Ежемесячно в последний день"},
        {lastEvery5, "Every 5 months on the last day", "Каждые 5 месяцев в последний день"},
        {monthly(day(2027, 11, 30), 3), "Every 3 months on day 30", "Каждые 3 месяца, 30-го числа"},
        {monthly(day(2027, 1, 15)), "Monthly on day 15", "Ежемесячно, 15-го числа"},
        {withFrequency(day(2024, 2, 29), RecurrenceFrequency::yearly), "Yearly on February 29",
         "Ежегодно 29 февраля"},
        {withFrequency(day(2024, 2, 29), RecurrenceFrequency::yearly, 2), "Every 2 years on February 29",
         "Каждые 2 года, 29 февраля"},
    };
    for (const Case& c : cases) {
        setLanguage("en");
        // The text is built from the rule at each call, so the same rule gives both languages once
        // the setting changes.
        EXPECT_EQ(frequencyText(c.rule), c.english);
        setLanguage("ru");
        EXPECT_EQ(frequencyText(c.rule), c.russian);
    }
    setLanguage("ru");
    EXPECT_EQ(L10n::pluralCategory(1), "one");
    // Russian picks the form by the last digits: 1 and 21 take one form, 2 to 4 another. 11 to 14
    // are an exception and take the form for many, which is why 11 and 12 are tested.
    EXPECT_EQ(L10n::pluralCategory(4), "few");
    EXPECT_EQ(L10n::pluralCategory(12), "many");
}

TEST_F(FrequencyTextTest, ProblemsHaveSentencesInBothLanguages) {
    for (const char* code : {"en", "ru"}) {
        setLanguage(code);
        // Goes through the problems by number, which relies on the values running from 0 without
        // gaps and on invalidException being the last. A value added after it would be left out of
        // this check.
        for (int p = 0; p <= static_cast<int>(RuleProblem::invalidException); ++p) {
            const std::string sentence = description(static_cast<RuleProblem>(p));
            EXPECT_FALSE(sentence.empty());
            if (std::string(code) == "ru") {
                // The Russian sentence is already held in a string, so the language can be
                // switched to fetch the English one. If the two are equal, the translation is
                // missing. Russian must be set again before the next problem is read.
                setLanguage("en");
                EXPECT_NE(sentence, description(static_cast<RuleProblem>(p))) << "untranslated: " << sentence;
                setLanguage("ru");
            }
        }
    }
}

} // namespace
} // namespace purslet
