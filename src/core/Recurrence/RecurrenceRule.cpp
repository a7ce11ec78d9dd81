/*
 * Translates the frequency and end enums to their stored names and back, keeps a rule's exceptions
 * in order, and judges whether a rule can be saved. Looking up and setting an exception both use a
 * binary search, so they rely on ascending days with one exception per day, which is also the
 * order that validation demands. Validation stops at the first problem, and the description turns
 * that problem into a localized sentence.
 */
#include "Recurrence/RecurrenceRule.h"

#include "Localization/L10n.h"
#include "Recurrence/DayNumber.h"

#include <algorithm>

namespace purslet {

namespace {

// The year bounds come on top of the calendar check: 31 December 1899 is a real day but is
// refused, 1 January 1900 passes.
bool dayInRange(CalendarDay day) {
    return civil::isValid(day) && day.year >= 1900 && day.year <= 9999;
}

bool amountValid(std::int64_t cents) {
    return cents > 0 && cents <= kMaximumRuleCents;
}

} // namespace

const char* storedName(RecurrenceFrequency frequency) {
    switch (frequency) {
    case RecurrenceFrequency::daily:
        return "daily";
    case RecurrenceFrequency::weekly:
        return "weekly";
    case RecurrenceFrequency::monthly:
        return "monthly";
    case RecurrenceFrequency::yearly:
        return "yearly";
    }
    // Reached only by a value outside the enumerators, as each case returns; it matches the
    // default of a new rule.
    return "monthly";
}

const char* storedName(RecurrenceEnd end) {
    switch (end) {
    case RecurrenceEnd::never:
        return "never";
    case RecurrenceEnd::onDay:
        return "onDay";
    case RecurrenceEnd::afterCount:
        return "afterCount";
    }
    return "never";
}

std::optional<RecurrenceFrequency> frequencyNamed(std::string_view name) {
    // Comparing with storedName itself keeps both directions in step. The match is exact, so
    // "Monthly" finds nothing, and a new enumerator has to join this list before it can be read
    // back.
    for (const auto frequency : {RecurrenceFrequency::daily, RecurrenceFrequency::weekly,
                                 RecurrenceFrequency::monthly, RecurrenceFrequency::yearly})
        if (name == storedName(frequency))
            return frequency;
    return std::nullopt;
}

std::optional<RecurrenceEnd> endNamed(std::string_view name) {
    for (const auto end : {RecurrenceEnd::never, RecurrenceEnd::onDay, RecurrenceEnd::afterCount})
        if (name == storedName(end))
            return end;
    return std::nullopt;
}

const RecurrenceException* RecurrenceRule::exceptionOn(CalendarDay day) const {
    const auto it = std::lower_bound(exceptions.begin(), exceptions.end(), day,
                                     [](const RecurrenceException& e, CalendarDay d) { return e.day < d; });
    // The search may land on a later day, hence the comparison: with exceptions on 3 and 10 May,
    // asking for 5 May lands on 10 May and gives nullptr. The pointer goes into the vector and
    // holds until the exceptions change.
    return it != exceptions.end() && it->day == day ? &*it : nullptr;
}

void RecurrenceRule::setException(RecurrenceException exception) {
    const auto it = std::lower_bound(exceptions.begin(), exceptions.end(), exception.day,
                                     [](const RecurrenceException& e, CalendarDay d) { return e.day < d; });
    if (it != exceptions.end() && it->day == exception.day) {
        *it = std::move(exception);
    } else {
        // The position found is that of the first later day, or the end, so inserting before it
        // keeps the days ascending.
        exceptions.insert(it, std::move(exception));
    }
}

std::optional<RuleProblem> validate(const RecurrenceRule& rule) {
    if (!amountValid(rule.amountCents)) {
        return RuleProblem::invalidAmount;
    }
    if (!dayInRange(rule.start)) {
        return RuleProblem::invalidStart;
    }
    if (rule.interval < 1) {
        return RuleProblem::zeroInterval;
    }
    if (rule.interval > kMaximumInterval) {
        return RuleProblem::intervalTooLarge;
    }
    // The day is checked only where it is used: a rule on the last day of the month may hold any
    // number here.
    if (rule.frequency == RecurrenceFrequency::monthly && !rule.lastDayOfMonth &&
        (rule.dayOfMonth < 1 || rule.dayOfMonth > 31)) {
        return RuleProblem::invalidDayOfMonth;
    }
    // The complement leaves bit 7, so 0x80 is refused. No bits at all passes, as it stands for the
    // start's weekday.
    if (rule.frequency == RecurrenceFrequency::weekly && (rule.weekdays & ~kAllWeekdays) != 0) {
        return RuleProblem::invalidWeekdays;
    }
    switch (rule.end) {
    case RecurrenceEnd::never:
        break;
    case RecurrenceEnd::onDay:
        if (!dayInRange(rule.endDay)) {
            return RuleProblem::invalidEndDay;
        }
        // An end on the start day itself passes.
        if (rule.endDay < rule.start) {
            return RuleProblem::endBeforeStart;
        }
        break;
    case RecurrenceEnd::afterCount:
        if (rule.endCount < 1) {
            return RuleProblem::zeroCount;
        }
        break;
    }
    for (std::size_t i = 0; i < rule.exceptions.size(); ++i) {
        const RecurrenceException& exception = rule.exceptions[i];
        // The strict comparison refuses duplicates as well as days out of order, and the test of i
        // keeps the first exception from looking before the vector.
        if (!dayInRange(exception.day) || (i > 0 && !(rule.exceptions[i - 1].day < exception.day)) ||
            (exception.amountCents && !amountValid(*exception.amountCents))) {
            return RuleProblem::invalidException;
        }
    }
    if (rule.handledThrough && !civil::isValid(*rule.handledThrough)) {
        return RuleProblem::invalidStart;
    }
    return std::nullopt;
}

std::string description(RuleProblem problem) {
    switch (problem) {
    case RuleProblem::invalidAmount:
        return L10n::t("The amount must be more than 0 and at most 1,000,000.");
    case RuleProblem::invalidStart:
        return L10n::t("The start date is not valid.");
    case RuleProblem::zeroInterval:
        return L10n::t("The interval must be at least 1.");
    case RuleProblem::intervalTooLarge:
        return L10n::t("The interval must be at most 999.");
    case RuleProblem::zeroCount:
        return L10n::t("The number of times must be at least 1.");
    case RuleProblem::endBeforeStart:
        return L10n::t("The end date is before the start date.");
    case RuleProblem::invalidEndDay:
        return L10n::t("The end date is not valid.");
    case RuleProblem::invalidDayOfMonth:
        return L10n::t("The day of the month must be between 1 and 31.");
    case RuleProblem::invalidWeekdays:
        return L10n::t("The weekdays are not valid.");
    case RuleProblem::invalidException:
        return L10n::t("A changed occurrence is not valid.");
    }
    return {};
}

} // namespace purslet
