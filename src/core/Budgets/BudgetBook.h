#pragma once

#include "Budgets/BudgetFigures.h"
#include "Models/BudgetPlan.h"
#include "Store/BudgetRepository.h"
#include "Budgets/BudgetWarnings.h"
#include "Budgets/MonthSums.h"
#include "Store/ContextSubscription.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"

#include <optional>
#include <vector>

namespace purslet {

// The budgets of one store: their versions and the warnings told, read from the store when
// made, the month sums of the context, and the changes, each saved with the context's pending
// changes in one transaction. What it holds changes only once a save succeeded.
class BudgetBook : private ContextObserver {
  public:
    explicit BudgetBook(ModelContext& context);
    ~BudgetBook() override;
    BudgetBook(const BudgetBook&) = delete;
    BudgetBook& operator=(const BudgetBook&) = delete;

    [[nodiscard]] const BudgetPlan& plan() const { return m_records.plan; }
    [[nodiscard]] const std::set<GivenBudgetWarning>& given() const { return m_records.given; }
    [[nodiscard]] MonthSums& sums() { return m_sums; }

    // The figures of a budget in a month (see budgetMonth).
    [[nodiscard]] BudgetMonthResult figures(const BudgetKey& key, MonthNumber month, Date today,
                                            std::int64_t plannedCents = 0);
    // The version that applies in today's month, if any.
    [[nodiscard]] const BudgetVersion* current(const BudgetKey& key, Date today) const;

    // Sets a budget from today's month on (a second change in a month replaces the first), with
    // the context's pending changes. Earlier months keep what applied to them.
    [[nodiscard]] std::optional<StoreError> set(const BudgetKey& key, std::int64_t amountCents, CarryOver mode,
                                                Date today);
    // "Remove Budget": ends it from today's month on.
    [[nodiscard]] std::optional<StoreError> remove(const BudgetKey& key, Date today);
    // The save of a category's removal (already made in the context): its budget ends from
    // today's month in the same transaction; its earlier months stay as they were.
    [[nodiscard]] std::optional<StoreError> saveRemovingCategory(PersistentID category, Date today);
    // The save of expenses inserted or edited: the warnings it gives (see budgetWarnings) are
    // recorded in the same transaction and returned once it succeeded.
    struct SaveResult {
        std::optional<StoreError> error;
        std::vector<BudgetWarning> warnings;
    };
    [[nodiscard]] SaveResult saveExpenses(const std::vector<BudgetTouch>& touched);
    // The one save of an interface change: the context's pending changes and `alsoWrite`, the
    // warnings of the expenses it inserted or edited (touched), and the end from today's month
    // of the budgets of the categories it removed, all in one transaction. Nothing the book
    // holds changes unless the save succeeded.
    [[nodiscard]] SaveResult save(const std::vector<BudgetTouch>& touched,
                                  const std::vector<PersistentID>& removedCategories, Date today,
                                  const StoreWrite& alsoWrite = {});

    // Reads the stored budgets again (after the store's content was replaced).
    void reload();

  private:
    void contextDidChange(const ChangeSet& changes) override;
    std::optional<StoreError> saveVersion(const BudgetVersion& version);

    ModelContext& m_context;
    MonthSums m_sums;
    BudgetRecords m_records;
    ContextSubscription m_subscription;
};

} // namespace purslet
