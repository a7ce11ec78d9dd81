#include "Recurrence/Occurrences.h"

#include "Recurrence/DayNumber.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace purslet {

namespace {

using civil::DayNumber;

// Nothing is scheduled past this year (the editor refuses later starts and ends).
constexpr int kLastYear = 9999;

constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

std::int64_t monthIndex(CalendarDay day) {
    return static_cast<std::int64_t>(day.year) * 12 + (day.month - 1);
}

CalendarDay dayInMonth(std::int64_t index, int wanted, bool last) {
    const int year = static_cast<int>(floorDiv(index, 12));
    const int month = static_cast<int>(index - static_cast<std::int64_t>(year) * 12) + 1;
    const int length = civil::daysInMonth(year, month);
    return CalendarDay{year, month, last ? length : std::min(wanted, length)};
}

std::uint8_t weekdayMask(const RecurrenceRule& rule) {
    const std::uint8_t mask = rule.weekdays & kAllWeekdays;
    return mask != 0 ? mask : static_cast<std::uint8_t>(1U << civil::weekday(rule.start));
}

// The scheduled days of one period (a day, a week, a month or a year of the rule, numbered
// from 0 at the start), ascending; days before the start are not left out here.
template <class Visit> bool forEachInPeriod(const RecurrenceRule& rule, std::int64_t period, Visit&& visit) {
    const std::int64_t step = static_cast<std::int64_t>(rule.interval) * period;
    switch (rule.frequency) {
    case RecurrenceFrequency::daily:
        return visit(civil::number(rule.start) + step);
    case RecurrenceFrequency::weekly: {
        const DayNumber start = civil::number(rule.start);
        const DayNumber monday = start - civil::weekday(start) + 7 * step;
        const std::uint8_t mask = weekdayMask(rule);
        for (int weekday = 0; weekday < 7; ++weekday) {
            if ((mask & (1U << weekday)) != 0 && !visit(monday + weekday)) {
                return false;
            }
        }
        return true;
    }
    case RecurrenceFrequency::monthly:
        return visit(civil::number(dayInMonth(monthIndex(rule.start) + step, rule.dayOfMonth, rule.lastDayOfMonth)));
    case RecurrenceFrequency::yearly: {
        const std::int64_t year = rule.start.year + step;
        const int length = civil::daysInMonth(year, rule.start.month);
        return visit(civil::number(CalendarDay{static_cast<int>(year), rule.start.month, std::min(rule.start.day, length)}));
    }
    }
    return false;
}

// The first period that may hold days on or after `from`.
std::int64_t firstPeriod(const RecurrenceRule& rule, CalendarDay from) {
    const std::int64_t interval = std::max(rule.interval, 1);
    std::int64_t units = 0;
    switch (rule.frequency) {
    case RecurrenceFrequency::daily:
        units = civil::number(from) - civil::number(rule.start);
        break;
    case RecurrenceFrequency::weekly: {
        const DayNumber start = civil::number(rule.start);
        units = floorDiv(civil::number(from) - (start - civil::weekday(start)), 7);
        break;
    }
    case RecurrenceFrequency::monthly:
        units = monthIndex(from) - monthIndex(rule.start);
        break;
    case RecurrenceFrequency::yearly:
        units = static_cast<std::int64_t>(from.year) - rule.start.year;
        break;
    }
    return std::max<std::int64_t>(0, floorDiv(units, interval));
}

// How many scheduled days come before period `period` (the count an end after a count uses).
std::int64_t ordinalOfPeriod(const RecurrenceRule& rule, std::int64_t period) {
    if (period == 0) {
        return 0;
    }
    const DayNumber start = civil::number(rule.start);
    std::int64_t first = 0;
    forEachInPeriod(rule, 0, [&](DayNumber day) {
        first += day >= start ? 1 : 0;
        return true;
    });
    const std::int64_t perPeriod =
        rule.frequency == RecurrenceFrequency::weekly ? std::popcount(weekdayMask(rule)) : 1;
    return first + (period - 1) * perPeriod;
}

bool usable(const RecurrenceRule& rule) {
    return rule.interval >= 1 && civil::isValid(rule.start) && rule.start.year <= kLastYear &&
           !(rule.end == RecurrenceEnd::afterCount && rule.endCount < 1);
}

bool isSkipped(const RecurrenceRule& rule, CalendarDay day) {
    const RecurrenceException* exception = rule.exceptionOn(day);
    return exception && exception->skipped;
}

CalendarDay lastDay() {
    return CalendarDay{kLastYear, 12, 31};
}

// The scheduled days in [from, to] as day numbers, ascending, until `visit` returns false:
// the walk every public reading of a schedule shares, without a conversion per day.
template <class Visit> void walkSchedule(const RecurrenceRule& rule, DayNumber from, DayNumber to, Visit&& visit) {
    if (!usable(rule)) {
        return;
    }
    const DayNumber start = civil::number(rule.start);
    DayNumber low = std::max(from, start);
    DayNumber high = std::min(to, civil::number(lastDay()));
    if (rule.end == RecurrenceEnd::onDay) {
        if (!civil::isValid(rule.endDay)) {
            return;
        }
        high = std::min(high, civil::number(rule.endDay));
    }
    if (low > high) {
        return;
    }
    const bool counted = rule.end == RecurrenceEnd::afterCount;
    std::int64_t period = firstPeriod(rule, civil::fromNumber(low));
    std::int64_t ordinal = counted ? ordinalOfPeriod(rule, period) : 0;
    bool more = true;
    while (more) {
        forEachInPeriod(rule, period, [&](DayNumber day) {
            if (day < start) {
                return true; // before the start: neither scheduled nor counted
            }
            if (counted && ordinal >= rule.endCount) {
                more = false;
                return false;
            }
            ++ordinal;
            if (day > high) {
                more = false;
                return false;
            }
            if (day >= low && !visit(day)) {
                more = false;
                return false;
            }
            return true;
        });
        ++period;
    }
}

// A rule's exceptions and ledger entries read beside its schedule walked in ascending order:
// each day costs a comparison with the next one of each, not a search.
class AlongSchedule {
  public:
    AlongSchedule(const RecurrenceRule& rule, const OccurrenceLedger::RuleDays* ledger, DayNumber from)
        : m_exception(std::lower_bound(rule.exceptions.begin(), rule.exceptions.end(), civil::fromNumber(from),
                                       [](const RecurrenceException& e, CalendarDay d) { return e.day < d; })),
          m_exceptionsEnd(rule.exceptions.end()) {
        settleException();
        if (ledger) {
            m_entry = ledger->lower_bound(from);
            m_entriesEnd = ledger->end();
        }
    }

    // The exception of `day`, if any; days are asked in ascending order.
    const RecurrenceException* exceptionOn(DayNumber day) {
        while (m_exception != m_exceptionsEnd && m_exceptionDay < day) {
            ++m_exception;
            settleException();
        }
        return m_exception != m_exceptionsEnd && m_exceptionDay == day ? &*m_exception : nullptr;
    }

    // Whether the ledger records `day` (none given: never); days are asked in ascending order.
    bool recorded(DayNumber day) {
        while (m_entry != m_entriesEnd && m_entry->first < day) {
            ++m_entry;
        }
        return m_entry != m_entriesEnd && m_entry->first == day;
    }

  private:
    void settleException() {
        if (m_exception != m_exceptionsEnd) {
            m_exceptionDay = civil::number(m_exception->day);
        }
    }

    std::vector<RecurrenceException>::const_iterator m_exception;
    std::vector<RecurrenceException>::const_iterator m_exceptionsEnd;
    DayNumber m_exceptionDay = 0;
    OccurrenceLedger::RuleDays::const_iterator m_entry{};
    OccurrenceLedger::RuleDays::const_iterator m_entriesEnd{};
};

// The amount of an occurrence with its exception (if any) applied.
std::int64_t amountOf(const RecurrenceRule& rule, const RecurrenceException* exception) {
    return exception && exception->amountCents ? *exception->amountCents : rule.amountCents;
}

Occurrence occurrenceWith(const RecurrenceRule& rule, CalendarDay day, const RecurrenceException* exception) {
    Occurrence occurrence{rule.id, day, rule.amountCents, rule.category, rule.note};
    if (exception) {
        if (exception->amountCents) {
            occurrence.amountCents = *exception->amountCents;
        }
        if (exception->note) {
            occurrence.note = *exception->note;
        }
        if (exception->category) {
            occurrence.category = *exception->category;
        }
    }
    return occurrence;
}

// The due days of a rule (see dueOccurrences), each with its exception, ascending.
template <class Visit> void walkDue(const RecurrenceRule& rule, CalendarDay today, const OccurrenceLedger& ledger, Visit&& visit) {
    if (rule.paused) {
        return;
    }
    CalendarDay from = rule.start;
    if (rule.handledThrough && !(*rule.handledThrough < rule.start)) {
        from = civil::adding(*rule.handledThrough, 1);
    }
    const DayNumber low = civil::number(from);
    AlongSchedule along(rule, ledger.daysOf(rule.id), low);
    walkSchedule(rule, low, civil::number(today), [&](DayNumber day) {
        const RecurrenceException* exception = along.exceptionOn(day);
        if (!(exception && exception->skipped) && !along.recorded(day)) {
            visit(day, exception);
        }
        return true;
    });
}

} // namespace

void forEachScheduledDay(const RecurrenceRule& rule, CalendarDay from, CalendarDay to,
                         const std::function<bool(CalendarDay)>& visit) {
    walkSchedule(rule, civil::number(from), civil::number(to),
                 [&](DayNumber day) { return visit(civil::fromNumber(day)); });
}

std::vector<CalendarDay> scheduledDays(const RecurrenceRule& rule, CalendarDay from, CalendarDay to) {
    std::vector<CalendarDay> result;
    forEachScheduledDay(rule, from, to, [&](CalendarDay day) {
        result.push_back(day);
        return true;
    });
    return result;
}

bool isScheduled(const RecurrenceRule& rule, CalendarDay day) {
    bool found = false;
    forEachScheduledDay(rule, day, day, [&](CalendarDay) {
        found = true;
        return false;
    });
    return found;
}

std::vector<Occurrence> occurrences(const RecurrenceRule& rule, CalendarDay from, CalendarDay to) {
    std::vector<Occurrence> result;
    forEachScheduledDay(rule, from, to, [&](CalendarDay day) {
        if (!isSkipped(rule, day)) {
            result.push_back(occurrenceWith(rule, day, rule.exceptionOn(day)));
        }
        return true;
    });
    return result;
}

Occurrence occurrenceOn(const RecurrenceRule& rule, CalendarDay day) {
    return occurrenceWith(rule, day, rule.exceptionOn(day));
}

std::vector<CalendarDay> nextDates(const RecurrenceRule& rule, CalendarDay from, std::size_t count) {
    std::vector<CalendarDay> result;
    if (count == 0) {
        return result;
    }
    forEachScheduledDay(rule, from, lastDay(), [&](CalendarDay day) {
        if (!isSkipped(rule, day)) {
            result.push_back(day);
        }
        return result.size() < count;
    });
    return result;
}

std::optional<CalendarDay> lastScheduledDay(const RecurrenceRule& rule, CalendarDay day) {
    if (!usable(rule) || day < rule.start) {
        return std::nullopt;
    }
    // Search back one period at a time; a period holds at least one scheduled day, so the
    // window of two periods before `day` is enough.
    const std::int64_t span = static_cast<std::int64_t>(rule.interval) *
                              (rule.frequency == RecurrenceFrequency::daily    ? 1
                               : rule.frequency == RecurrenceFrequency::weekly ? 7
                               : rule.frequency == RecurrenceFrequency::monthly ? 31
                                                                                : 366);
    const CalendarDay from = std::max(rule.start, civil::adding(day, -2 * span));
    std::optional<CalendarDay> last;
    forEachScheduledDay(rule, from, day, [&](CalendarDay scheduled) {
        last = scheduled;
        return true;
    });
    return last;
}

std::vector<Occurrence> dueOccurrences(const RecurrenceRule& rule, CalendarDay today, const OccurrenceLedger& ledger) {
    std::vector<Occurrence> result;
    walkDue(rule, today, ledger, [&](DayNumber day, const RecurrenceException* exception) {
        result.push_back(occurrenceWith(rule, civil::fromNumber(day), exception));
    });
    return result;
}

MonthPlan planMonth(std::span<const RecurrenceRule> rules, const OccurrenceLedger& ledger, int year, int month,
                    CalendarDay today) {
    MonthPlan plan;
    const CalendarDay first{year, month, 1};
    const CalendarDay last{year, month, civil::daysInMonth(year, month)};
    if (last.day == 0) {
        return plan;
    }
    const DayNumber from = std::max(civil::number(first), civil::number(today) + 1);
    const DayNumber to = civil::number(last);
    const bool thisMonth = today.year == year && today.month == month;
    // The rows are gathered as small records, ordered, and only then given their values: the
    // ordering moves 24 bytes a row instead of a whole occurrence.
    struct Row {
        DayNumber day;
        const RecurrenceRule* rule;
        const RecurrenceException* exception;
    };
    std::vector<Row> rows;
    rows.reserve(64);
    for (const RecurrenceRule& rule : rules) {
        if (rule.paused) {
            continue;
        }
        // Days ahead are in the ledger only when the clock was once ahead: most rules read none.
        const OccurrenceLedger::RuleDays* recorded =
            ledger.hasEntryFrom(rule.id, civil::fromNumber(from)) ? ledger.daysOf(rule.id) : nullptr;
        AlongSchedule along(rule, recorded, from);
        walkSchedule(rule, from, to, [&](DayNumber day) {
            const RecurrenceException* exception = along.exceptionOn(day);
            if (!(exception && exception->skipped) && !along.recorded(day)) {
                rows.push_back({day, &rule, exception});
                plan.plannedCents += amountOf(rule, exception);
            }
            return true;
        });
        if (thisMonth && rule.arrival == RecurrenceArrival::asked) {
            walkDue(rule, today, ledger, [&](DayNumber, const RecurrenceException* exception) {
                plan.plannedCents += amountOf(rule, exception);
            });
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.day != b.day ? b.day < a.day : a.rule->id < b.rule->id;
    });
    plan.planned.reserve(rows.size());
    for (const Row& row : rows) {
        plan.planned.push_back(occurrenceWith(*row.rule, civil::fromNumber(row.day), row.exception));
    }
    return plan;
}

Date expenseDate(CalendarDay day) {
    return atLocalHour(day, 12);
}

} // namespace purslet
