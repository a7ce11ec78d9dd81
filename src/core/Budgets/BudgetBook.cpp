/*
 * Keeps the stored budget versions and the warnings already given in memory, and saves changes to
 * them through the context's trySave. A save writes to the store first, and m_records takes the
 * change only after trySave returned no error, so memory does not run ahead of the store. When the
 * context reports a reset, the book drops what it holds and reads the store again.
 */
#include "Budgets/BudgetBook.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <iterator>

namespace purslet {

BudgetBook::BudgetBook(ModelContext& context) : m_context(context), m_sums(context) {
    reload();
    m_subscription = context.subscribe(*this);
}

// m_subscription is declared last and so destroyed first, while the records that contextDidChange
// may reload still exist.
BudgetBook::~BudgetBook() = default;

void BudgetBook::reload() {
    m_context.read([this](SQLite::Database& database) { m_records = BudgetRepository::read(database); });
}

void BudgetBook::contextDidChange(const ChangeSet& changes) {
    // A rollback or a replaced content: the stored budgets are what counts.
    if (changes.reset)
        reload();
}

BudgetMonthResult BudgetBook::figures(const BudgetKey& key, MonthNumber month, Date today,
                                      std::int64_t plannedCents) {
    return budgetMonth(m_records.plan, m_sums, key, month, today, plannedCents);
}

const BudgetVersion* BudgetBook::current(const BudgetKey& key, Date today) const {
    return m_records.plan.applying(key, monthNumber(today));
}

std::optional<StoreError> BudgetBook::saveVersion(const BudgetVersion& version) {
    const auto failed = m_context.trySave(
        [&version](SQLite::Database& database) { BudgetRepository::write(database, version); });
    if (!failed)
        m_records.plan.set(version);
    return failed;
}

std::optional<StoreError> BudgetBook::set(const BudgetKey& key, std::int64_t amountCents, CarryOver mode,
                                          Date today) {
    return saveVersion({key, monthNumber(today), amountCents, mode});
}

std::optional<StoreError> BudgetBook::remove(const BudgetKey& key, Date today) {
    // Without a budget that applies, no ending version is written, but the context's pending
    // changes are still saved.
    if (!current(key, today))
        return m_context.trySave(); // nothing to end
    return saveVersion({key, monthNumber(today), std::nullopt, CarryOver::none});
}

std::optional<StoreError> BudgetBook::saveRemovingCategory(PersistentID category, Date today) {
    return remove(BudgetKey::of(category), today);
}

BudgetBook::SaveResult BudgetBook::saveExpenses(const std::vector<BudgetTouch>& touched) {
    return save(touched, {}, Date{}, {});
}

BudgetBook::SaveResult BudgetBook::save(const std::vector<BudgetTouch>& touched,
                                        const std::vector<PersistentID>& removedCategories, Date today,
                                        const StoreWrite& alsoWrite) {
    SaveResult result;
    m_context.processPendingChanges(); // the sums count the changes about to be saved
    std::vector<BudgetVersion> ended;
    for (const PersistentID category : removedCategories) {
        if (current(BudgetKey::of(category), today))
            ended.push_back({BudgetKey::of(category), monthNumber(today), std::nullopt, CarryOver::none});
    }
    // The work is done on copies, so a failed save leaves the book as it was. The ended versions
    // go in before the warnings are worked out, which therefore judge the plan as it will stand
    // after the save.
    BudgetPlan plan = m_records.plan;
    for (const BudgetVersion& version : ended)
        plan.set(version);
    std::set<GivenBudgetWarning> given = m_records.given;
    result.warnings = budgetWarnings(plan, m_sums, touched, given);
    std::vector<GivenBudgetWarning> added;
    // budgetWarnings only adds to the set, so the difference is what this save must record: with
    // 80 held and 80 and 100 now given, only 100 is written. Both sets are sorted, as
    // set_difference requires.
    std::set_difference(given.begin(), given.end(), m_records.given.begin(), m_records.given.end(),
                        std::back_inserter(added));
    if (added.empty() && ended.empty() && !alsoWrite) {
        result.error = m_context.trySave();
    } else {
        result.error = m_context.trySave([&](SQLite::Database& database) {
            if (alsoWrite)
                alsoWrite(database);
            for (const BudgetVersion& version : ended)
                BudgetRepository::write(database, version);
            if (!added.empty())
                BudgetRepository::write(database, added);
        });
    }
    if (result.error) {
        // These warnings were not recorded, so they must not be shown; m_records.given still lacks
        // them, and a later save can give them.
        result.warnings.clear();
        return result;
    }
    m_records.plan = std::move(plan);
    m_records.given = std::move(given);
    return result;
}

} // namespace purslet
