#include "Recurrence/Occurrences.h"

#include "Recurrence/DayNumber.h"

#include <algorithm>
#include <array>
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

// What a walk over a rule's schedule reads for every period, worked out once per walk.
struct Schedule {
    explicit Schedule(const RecurrenceRule& r) : rule(r), start(civil::number(r.start)) {
        if (r.frequency == RecurrenceFrequency::weekly) {
            monday = start - civil::weekday(start);
            mask = weekdayMask(r);
        }
        startMonth = monthIndex(r.start);
    }
    const RecurrenceRule& rule;
    DayNumber start;
    DayNumber monday = 0; // of the start's week (weekly)
    std::uint8_t mask = 0; // the weekdays (weekly)
    std::int64_t startMonth = 0;
};

// The scheduled days of one period (a day, a week, a month or a year of the rule, numbered
// from 0 at the start), ascending; days before the start are not left out here.
template <class Visit> bool forEachInPeriod(const Schedule& schedule, std::int64_t period, Visit&& visit) {
    const RecurrenceRule& rule = schedule.rule;
    const std::int64_t step = static_cast<std::int64_t>(rule.interval) * period;
    switch (rule.frequency) {
    case RecurrenceFrequency::daily:
        return visit(schedule.start + step);
    case RecurrenceFrequency::weekly: {
        const DayNumber monday = schedule.monday + 7 * step;
        for (int weekday = 0; weekday < 7; ++weekday) {
            if ((schedule.mask & (1U << weekday)) != 0 && !visit(monday + weekday)) {
                return false;
            }
        }
        return true;
    }
    case RecurrenceFrequency::monthly:
        return visit(civil::number(dayInMonth(schedule.startMonth + step, rule.dayOfMonth, rule.lastDayOfMonth)));
    case RecurrenceFrequency::yearly: {
        const std::int64_t year = rule.start.year + step;
        const int length = civil::daysInMonth(year, rule.start.month);
        return visit(civil::number(CalendarDay{static_cast<int>(year), rule.start.month, std::min(rule.start.day, length)}));
    }
    }
    return false;
}

// The first period that may hold days on or after `from`.
std::int64_t firstPeriod(const Schedule& schedule, DayNumber from) {
    const RecurrenceRule& rule = schedule.rule;
    const std::int64_t interval = std::max(rule.interval, 1);
    std::int64_t units = 0;
    switch (rule.frequency) {
    case RecurrenceFrequency::daily:
        units = from - schedule.start;
        break;
    case RecurrenceFrequency::weekly:
        units = floorDiv(from - schedule.monday, 7);
        break;
    case RecurrenceFrequency::monthly:
        units = monthIndex(civil::fromNumber(from)) - schedule.startMonth;
        break;
    case RecurrenceFrequency::yearly:
        units = static_cast<std::int64_t>(civil::fromNumber(from).year) - rule.start.year;
        break;
    }
    return std::max<std::int64_t>(0, floorDiv(units, interval));
}

// How many scheduled days come before period `period` (the count an end after a count uses).
std::int64_t ordinalOfPeriod(const Schedule& schedule, std::int64_t period) {
    if (period == 0) {
        return 0;
    }
    std::int64_t first = 0;
    forEachInPeriod(schedule, 0, [&](DayNumber day) {
        first += day >= schedule.start ? 1 : 0;
        return true;
    });
    const std::int64_t perPeriod =
        schedule.rule.frequency == RecurrenceFrequency::weekly ? std::popcount(schedule.mask) : 1;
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
    const Schedule schedule(rule);
    const DayNumber start = schedule.start;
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
    std::int64_t period = firstPeriod(schedule, low);
    std::int64_t ordinal = counted ? ordinalOfPeriod(schedule, period) : 0;
    bool more = true;
    while (more) {
        forEachInPeriod(schedule, period, [&](DayNumber day) {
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
    return planMonth(rules, ledger, year, month, today, nullptr);
}

MonthPlan planMonth(std::span<const RecurrenceRule> rules, const OccurrenceLedger& ledger, int year, int month,
                    CalendarDay today, std::vector<RuleCents>* parts) {
    MonthPlan plan;
    if (parts) {
        parts->clear();
    }
    const CalendarDay first{year, month, 1};
    const CalendarDay last{year, month, civil::daysInMonth(year, month)};
    if (last.day == 0) {
        return plan;
    }
    const DayNumber firstDay = civil::number(first);
    const DayNumber from = std::max(firstDay, civil::number(today) + 1);
    const DayNumber to = civil::number(last);
    const bool thisMonth = today.year == year && today.month == month;
    // The rows are gathered as small records in the rules' order and only then given their
    // values, placed by day: a month has at most 31 days, so counting the rows of each day puts
    // them in order without comparing them. The records live in a buffer kept by the thread, so
    // planning again allocates nothing but the plan.
    struct Row {
        const RecurrenceRule* rule;
        const RecurrenceException* exception;
        int day; // from the month's first day
    };
    thread_local std::vector<Row> rows;
    rows.clear();
    std::array<std::uint32_t, 32> perDay{};
    bool ascendingIds = true;
    RuleID previousId = std::numeric_limits<RuleID>::min();
    for (const RecurrenceRule& rule : rules) {
        if (rule.paused) {
            continue;
        }
        ascendingIds = ascendingIds && previousId < rule.id;
        previousId = rule.id;
        const std::int64_t centsBefore = plan.plannedCents;
        // Days ahead are in the ledger only when the clock was once ahead: most rules read none.
        const OccurrenceLedger::RuleDays* recorded = ledger.daysFrom(rule.id, civil::fromNumber(from));
        AlongSchedule along(rule, recorded, from);
        walkSchedule(rule, from, to, [&](DayNumber day) {
            const RecurrenceException* exception = along.exceptionOn(day);
            if (!(exception && exception->skipped) && !along.recorded(day)) {
                const int offset = static_cast<int>(day - firstDay);
                rows.push_back({&rule, exception, offset});
                ++perDay[static_cast<std::size_t>(offset)];
                plan.plannedCents += amountOf(rule, exception);
            }
            return true;
        });
        if (thisMonth && rule.arrival == RecurrenceArrival::asked) {
            walkDue(rule, today, ledger, [&](DayNumber, const RecurrenceException* exception) {
                plan.plannedCents += amountOf(rule, exception);
            });
        }
        if (parts) {
            parts->push_back({rule.id, plan.plannedCents - centsBefore});
        }
    }
    // Newest day first; within a day by rule id, which is the rules' own order when they come
    // ascending by id (as the repository holds them).
    std::array<std::uint32_t, 32> next{};
    std::uint32_t placed = 0;
    for (int day = last.day - 1; day >= 0; --day) {
        next[static_cast<std::size_t>(day)] = placed;
        placed += perDay[static_cast<std::size_t>(day)];
    }
    thread_local std::vector<std::uint32_t> order;
    order.resize(rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        order[next[static_cast<std::size_t>(rows[i].day)]++] = i;
    }
    if (!ascendingIds) {
        std::stable_sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) {
            return rows[a].day != rows[b].day ? rows[b].day < rows[a].day : rows[a].rule->id < rows[b].rule->id;
        });
    }
    plan.planned.reserve(rows.size());
    for (const std::uint32_t i : order) {
        const Row& row = rows[i];
        plan.planned.push_back(occurrenceWith(*row.rule, civil::fromNumber(firstDay + row.day), row.exception));
    }
    return plan;
}

Date expenseDate(CalendarDay day) {
    return atLocalHour(day, 12);
}

} // namespace purslet
