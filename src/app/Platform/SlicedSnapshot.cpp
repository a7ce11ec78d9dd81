#include "Platform/SlicedSnapshot.h"

#include <algorithm>
#include <span>

namespace purslet {

SlicedSnapshot::SlicedSnapshot(ModelContext& context, QObject* parent)
    : QObject(parent), m_context(context), m_subscription(context.subscribe(*this)) {}

void SlicedSnapshot::take(bool withCategories, std::function<void(ExchangeSnapshot)> done) {
    const bool wasRunning = running();
    m_withCategories = withCategories;
    m_done = std::move(done);
    m_stale = true;
    m_builder.emplace(std::vector<CategoryRef>{}, 0);
    if (!wasRunning)
        next();
}

void SlicedSnapshot::contextDidChange(const ChangeSet& changes) {
    // Records merged by the background load are no change of the store.
    if (running() && !changes.empty() && !changes.onlyLoaded())
        m_stale = true; // the slices taken so far no longer match the records
    if (m_awaitingLoad && changes.loaded && m_context.isFullyLoaded()) {
        m_awaitingLoad = false;
        QMetaObject::invokeMethod(this, &SlicedSnapshot::next, Qt::QueuedConnection);
    }
}

void SlicedSnapshot::next() {
    if (!running())
        return;
    if (!m_context.isFullyLoaded()) {
        // The rows not merged yet belong in the snapshot too: go on once they are in.
        m_awaitingLoad = true;
        m_stale = true;
        return;
    }
    if (m_stale) {
        m_stale = false;
        m_builder.emplace(m_withCategories ? m_context.categories() : std::vector<CategoryRef>{},
                          m_context.expenses().size());
    }
    const std::span<const ExpenseRef> expenses = m_context.expenses();
    const std::size_t from = m_builder->expenseCount();
    m_builder->addExpenses(
        std::span<const ExpenseRef>(expenses).subspan(from, std::min(slice, expenses.size() - from)));
    if (m_builder->expenseCount() < expenses.size()) {
        // The rest on a later turn, so taps and frames go on in between.
        QMetaObject::invokeMethod(this, &SlicedSnapshot::next, Qt::QueuedConnection);
        return;
    }
    ExchangeSnapshot snapshot = std::move(*m_builder).finish();
    m_builder.reset();
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(std::move(snapshot));
}

} // namespace purslet
