#include "Platform/SlicedSnapshot.h"

#include "Exchange/Backup.h"
#include "Budgets/BudgetBook.h"
#include "Recurrence/RuleRepository.h"

#include <algorithm>
#include <span>

namespace purslet {

SlicedSnapshot::SlicedSnapshot(ModelContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_subscription(context.subscribe(*this)), m_task(this) {}

void SlicedSnapshot::take(bool withCategories, std::function<void(ExchangeSnapshot)> done) {
    m_withCategories = withCategories;
    m_done = std::move(done);
    m_stale = true;
    m_awaitingLoad = false;
    m_builder.emplace(std::vector<CategoryRef>{}, 0);
    // The first slice at once (a small store needs no other), the rest a slice per step.
    m_task.cancel();
    if (next() != SlicedTask::Status::finished)
        m_task.start([this](const SlicedTask::Turn&) { return next(); });
}

void SlicedSnapshot::contextDidChange(const ChangeSet& changes) {
    // Records merged by the background load are no change of the store.
    if (running() && !changes.empty() && !changes.onlyLoaded())
        m_stale = true; // the slices taken so far no longer match the records
    if (m_awaitingLoad && changes.loaded && m_context.isFullyLoaded()) {
        m_awaitingLoad = false;
        m_task.resume();
    }
}

std::optional<StoreBackup> SlicedSnapshot::takeStored() const {
    // The records merged by a background load still running are in the file already.
    if (m_context.hasChanges())
        return std::nullopt;
    const std::filesystem::path file = m_context.fileForReaders();
    if (file.empty())
        return std::nullopt;
    const std::vector<CategoryRef>& categories = m_context.categories();
    ExchangeSnapshot values = ExchangeSnapshotBuilder(categories, 0).finish();
    if (m_rules)
        values.recurringRules = Backup::recurringEntries(m_rules->rules(), m_rules->ledger(), categories);
    if (m_budgets)
        values.budgets = Backup::budgetEntries(m_budgets->plan(), categories);
    return StoreBackup::take(file, std::move(values), categories, m_rules ? &m_rules->ledger() : nullptr);
}

SlicedTask::Status SlicedSnapshot::next() {
    if (!running())
        return SlicedTask::Status::finished;
    if (!m_context.isFullyLoaded()) {
        // The rows not merged yet belong in the snapshot too: go on once they are in.
        m_awaitingLoad = true;
        m_stale = true;
        return SlicedTask::Status::waiting;
    }
    if (m_stale) {
        m_stale = false;
        const bool recurring = m_withCategories && m_rules;
        m_builder.emplace(m_withCategories ? m_context.categories() : std::vector<CategoryRef>{},
                          m_context.expenses().size(),
                          recurring ? Backup::originLookup(m_rules->ledger()) : ExpenseOriginLookup());
    }
    const std::span<const ExpenseRef> expenses = m_context.expenses();
    const std::size_t from = m_builder->expenseCount();
    m_builder->addExpenses(
        std::span<const ExpenseRef>(expenses).subspan(from, std::min(slice, expenses.size() - from)));
    if (m_builder->expenseCount() < expenses.size())
        return SlicedTask::Status::more; // the rest later, so taps and frames go on in between
    ExchangeSnapshot snapshot = std::move(*m_builder).finish();
    m_builder.reset();
    if (m_withCategories && m_rules)
        snapshot.recurringRules =
            Backup::recurringEntries(m_rules->rules(), m_rules->ledger(), m_context.categories());
    if (m_withCategories && m_budgets)
        snapshot.budgets = Backup::budgetEntries(m_budgets->plan(), m_context.categories());
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(std::move(snapshot)); // may take another snapshot: the task is then restarted
    return SlicedTask::Status::finished;
}

} // namespace purslet
