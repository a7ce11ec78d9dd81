#pragma once

#include "Exchange/ExchangeSnapshot.h"
#include "Exchange/StoreBackup.h"
#include "Platform/SlicedTask.h"
#include "Store/ModelContext.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>

namespace purslet {

class BudgetBook;
class RuleRepository;

// Copies the store's records into an ExchangeSnapshot over several turns of the interface
// thread's event loop (a SlicedTask), a slice of expenses per step, so a large store never
// stalls the interface for long; when the records change between slices it starts again. `done` gets the
// snapshot on the interface thread; nothing is delivered once this object is gone. A store
// still loading in the background is waited for: the snapshot holds every record.
class SlicedSnapshot : public QObject, public ContextObserver {
    Q_OBJECT
  public:
    // Expenses copied per step: a few milliseconds at worst (a million records spread over the
    // heap copy at 1-2 us each, notes and origins included); the task takes as many steps per
    // turn as its time budget allows.
    static constexpr std::size_t slice = 2048;

    SlicedSnapshot(ModelContext& context, QObject* parent = nullptr);

    // Starts taking a snapshot (with the categories or without), replacing one under way.
    void take(bool withCategories, std::function<void(ExchangeSnapshot)> done);
    [[nodiscard]] bool running() const { return m_builder.has_value(); }
    // A backup's data read from the store file instead of copied from the records (see
    // StoreBackup), taken now in one step, with the categories, rules and budgets take(true)
    // gives: none where the file does not hold what the context holds (changes not saved yet)
    // or no other connection may read it. Throws StoreError when the file
    // cannot be read.
    [[nodiscard]] std::optional<StoreBackup> takeStored() const;
    [[nodiscard]] const ModelContext& context() const { return m_context; }
    // Snapshots with the categories (backups) also carry these rules and the origin of each
    // expense that came from one; null (the default): none. The rules must outlive this.
    void setRecurring(const RuleRepository* rules) { m_rules = rules; }
    // Snapshots with the categories also carry these budgets' versions; null (the default):
    // none. The book must outlive this.
    void setBudgets(const BudgetBook* budgets) { m_budgets = budgets; }

    void contextDidChange(const ChangeSet& changes) override;

  private:
    SlicedTask::Status next();

    ModelContext& m_context;
    const RuleRepository* m_rules = nullptr;
    const BudgetBook* m_budgets = nullptr;
    ContextSubscription m_subscription;
    std::optional<ExchangeSnapshotBuilder> m_builder;
    std::function<void(ExchangeSnapshot)> m_done;
    bool m_withCategories = true;
    bool m_stale = false;
    bool m_awaitingLoad = false; // started before the store was fully loaded
    SlicedTask m_task;
};

} // namespace purslet
