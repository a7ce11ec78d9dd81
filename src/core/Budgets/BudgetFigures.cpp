/*
 * Works out a budget's figures for one month from the plan and the months' spending. budgetMonth
 * and budgetUsage both end in figuresOf, which gets the carried and spent amounts from chainTo; a
 * month still loading there turns the answer into waiting. Nothing is kept between calls, so a
 * carried amount is computed afresh from the start of its chain.
 */
#include "Budgets/BudgetFigures.h"

#include "Support/Calendar.h"
#include "Models/Money.h"

#include <algorithm>
#include <limits>

namespace purslet {

namespace {

std::int64_t subtractCents(std::int64_t a, std::int64_t b) {
    // The negated minimum does not fit in an int64, so it is subtracted by adding the maximum and
    // then 1: a = -5 gives the maximum less 4.
    if (b == std::numeric_limits<std::int64_t>::min())
        return Money::addCents(Money::addCents(a, std::numeric_limits<std::int64_t>::max()), 1);
    return Money::addCents(a, -b);
}

// Whether the month takes anything over from the one before.
bool carriesInto(const BudgetPlan& plan, const BudgetKey& key, MonthNumber month) {
    const BudgetVersion* version = plan.applying(key, month);
    // The month before needs a version too; the first month without one ends the walk back in
    // chainTo.
    return version && version->carryOver != CarryOver::none && plan.applying(key, month - 1);
}

// The carried amount of `month` and its spending, or none while a month needed is loading.
struct Chain {
    std::int64_t carried = 0;
    std::int64_t spent = 0;
};

std::optional<Chain> chainTo(const BudgetPlan& plan, MonthSums& sums, const BudgetKey& key, MonthNumber month) {
    MonthNumber first = month;
    while (carriesInto(plan, key, first))
        --first;
    std::int64_t carried = 0;
    for (MonthNumber at = first;; ++at) {
        const MonthSpending* spending = sums.month(at);
        if (!spending)
            return std::nullopt;
        const std::int64_t spent = spending->of(key);
        if (at == month)
            return Chain{carried, spent};
        // Safe to dereference for the months before the last: the walk back passed from at + 1 to
        // at only because carriesInto found a version for both.
        const BudgetVersion& version = *plan.applying(key, at);
        const std::int64_t left = subtractCents(Money::addCents(*version.amountCents, carried), spent);
        const BudgetVersion& next = *plan.applying(key, at + 1);
        // With 10000 available and 13000 spent, left is -3000: CarryOver::left passes on 0, the
        // other carrying mode passes on the overspend of -3000.
        carried = next.carryOver == CarryOver::left ? std::max<std::int64_t>(left, 0) : left;
    }
}

BudgetMonthResult figuresOf(const BudgetPlan& plan, MonthSums& sums, const BudgetKey& key, MonthNumber month,
                            MonthTiming timing, int daysLeft, std::int64_t plannedCents) {
    BudgetMonthResult result;
    const BudgetVersion* version = plan.applying(key, month);
    if (!version)
        return result;
    BudgetFigures& figures = result.figures;
    figures.key = key;
    figures.month = month;
    figures.timing = timing;
    figures.carryOver = version->carryOver;
    figures.amountCents = *version->amountCents;
    // A future month reads no sums, so it cannot be waiting, and its carried and spent amounts
    // stay 0.
    if (timing != MonthTiming::future) {
        const auto chain = chainTo(plan, sums, key, month);
        if (!chain) {
            result.status = BudgetMonthResult::Status::waiting;
            return result;
        }
        figures.carriedCents = chain->carried;
        figures.spentCents = chain->spent;
    }
    if (timing == MonthTiming::current) {
        figures.plannedCents = plannedCents;
        figures.daysLeft = daysLeft;
    }
    figures.leftCents = subtractCents(subtractCents(figures.availableCents(), figures.spentCents), figures.plannedCents);
    if (figures.daysLeft > 0 && figures.leftCents > 0)
        figures.perDayCents = figures.leftCents / figures.daysLeft;
    result.status = BudgetMonthResult::Status::ready;
    return result;
}

} // namespace

std::int64_t BudgetFigures::availableCents() const {
    return Money::addCents(amountCents, carriedCents);
}

std::int64_t BudgetFigures::percentUsed() const {
    const std::int64_t available = availableCents();
    if (available <= 0)
        return spentCents > 0 ? 100 : 0;
    if (spentCents <= 0)
        return 0;
    // spent x 100 / available, exact where it can matter and held at the limit beyond.
    const std::int64_t whole = spentCents / available;
    const std::int64_t rest = spentCents % available;
    // Leaves room for whole * 100 plus the part of the remainder, so the sum in the return cannot
    // overflow.
    if (whole > std::numeric_limits<std::int64_t>::max() / 100 - 100)
        return std::numeric_limits<std::int64_t>::max();
    // Splitting off the whole multiples keeps the product small: 25000 spent of 20000 gives whole
    // 1 and rest 5000, so 100 + 25 = 125. The rest is below available, so rest * 100 fits in the
    // first case; the second needs floating point.
    const std::int64_t part = available <= std::numeric_limits<std::int64_t>::max() / 100
                                  ? rest * 100 / available
                                  : static_cast<std::int64_t>(static_cast<long double>(rest) * 100 / available);
    return whole * 100 + part;
}

BudgetMonthResult budgetMonth(const BudgetPlan& plan, MonthSums& sums, const BudgetKey& key, MonthNumber month,
                              Date today, std::int64_t plannedCents) {
    const MonthNumber current = monthNumber(today);
    const MonthTiming timing =
        month < current ? MonthTiming::past : month > current ? MonthTiming::future : MonthTiming::current;
    // Today counts as a day left: on the 30th of a 31-day month this is 31 - 30 + 1 = 2.
    const int daysLeft = timing == MonthTiming::current ? daysInMonth(month) - calendarDay(today).day + 1 : 0;
    return figuresOf(plan, sums, key, month, timing, daysLeft, plannedCents);
}

BudgetMonthResult budgetUsage(const BudgetPlan& plan, MonthSums& sums, const BudgetKey& key, MonthNumber month) {
    // Passing past makes figuresOf read the spending even for a month still to come, and leaves
    // planned amounts and days out.
    return figuresOf(plan, sums, key, month, MonthTiming::past, 0, 0);
}

} // namespace purslet
