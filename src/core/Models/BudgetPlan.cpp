/*
 * Converts between dates, month numbers and month texts, and finds the budget setting in force in
 * a month. The versions sit in one vector sorted by budget, then first month, with at most one for
 * each such pair. set() keeps that order, and the lookups rely on it.
 */
#include "Models/BudgetPlan.h"

#include "Support/Calendar.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace purslet {

namespace {

// Looks only at budget and first month, so a probe's amount and carry-over do not affect a search.
bool before(const BudgetVersion& a, const BudgetVersion& b) {
    return std::tie(a.key, a.firstMonth) < std::tie(b.key, b.firstMonth);
}

} // namespace

MonthNumber monthNumber(Date date) {
    const CalendarDay day = calendarDay(date);
    return day.year * 12 + (day.month - 1);
}

Date monthStart(MonthNumber month) {
    // Rounds down for negative months too: -1 gives year -1 and index 11, its December, where
    // plain division would give year 0 and index -1.
    const int year = month >= 0 ? month / 12 : -((-month + 11) / 12);
    const int index = month - year * 12;
    // Noon of the 15th is inside the month in every zone; its month's start is the answer.
    return startOfMonth(combining(CalendarDay{year, index + 1, 15}, Date(12 * 3600.0)));
}

int daysInMonth(MonthNumber month) {
    const Date start = monthStart(month);
    // Adding a half rounds to the nearest day: 31 days less an hour is about 30.96, which still
    // gives 31.
    const Date next = monthStart(month + 1);
    // Whole days between the two local midnights (a DST change moves one by an hour).
    return static_cast<int>((next - start) / 86400.0 + 0.5);
}

std::string monthText(MonthNumber month) {
    if (month < 0 || month >= 10000 * 12)
        return {};
    // Seven characters and the terminator; the range check above keeps the year to four digits.
    // Month 24290 gives "2024-03".
    char text[8];
    std::snprintf(text, sizeof text, "%04d-%02d", month / 12, month % 12 + 1);
    return text;
}

std::optional<MonthNumber> parseMonthText(std::string_view text) {
    if (text.size() != 7 || text[4] != '-')
        return std::nullopt;
    int year = 0;
    int month = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        if (i == 4)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        (i < 4 ? year : month) = (i < 4 ? year : month) * 10 + (text[i] - '0');
    }
    if (month < 1 || month > 12)
        return std::nullopt;
    return year * 12 + (month - 1);
}

BudgetPlan::BudgetPlan(std::vector<BudgetVersion> versions) {
    // Going through set() lets the input come in any order; of two versions for the same budget
    // and month, the later one stays.
    for (const BudgetVersion& version : versions)
        set(version);
}

void BudgetPlan::set(const BudgetVersion& version) {
    const auto at = std::lower_bound(m_versions.begin(), m_versions.end(), version, before);
    if (at != m_versions.end() && at->key == version.key && at->firstMonth == version.firstMonth)
        *at = version;
    else
        m_versions.insert(at, version);
}

// The pointer leads into the vector, so a later set() can invalidate it.
const BudgetVersion* BudgetPlan::applying(const BudgetKey& key, MonthNumber month) const {
    // The last version of this budget with firstMonth <= month.
    const BudgetVersion probe{key, month, std::nullopt, CarryOver::none};
    // With versions from months 10 and 20, asking for 15 lands on the one from 20, and the entry
    // before it applies.
    const auto after = std::upper_bound(m_versions.begin(), m_versions.end(), probe, before);
    if (after == m_versions.begin())
        return nullptr;
    const BudgetVersion& found = *std::prev(after);
    // The entry before may belong to another budget. A removal ends the search here, so older
    // amounts do not come back.
    if (found.key != key || found.removes())
        return nullptr;
    return &found;
}

std::vector<BudgetKey> BudgetPlan::budgetsIn(MonthNumber month) const {
    std::vector<BudgetKey> keys;
    for (std::size_t i = 0; i < m_versions.size(); ++i) {
        const BudgetKey& key = m_versions[i].key;
        // Tests a budget only at its last version, so its key is listed at most once.
        if ((i + 1 == m_versions.size() || m_versions[i + 1].key != key) && applying(key, month))
            keys.push_back(key);
    }
    return keys;
}

} // namespace purslet
