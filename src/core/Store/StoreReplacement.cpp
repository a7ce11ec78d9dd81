#include "Store/StoreReplacement.h"

#include "Store/ListOrder.h"
#include "Store/StoreDatabase.h"
#include "Store/WorkerWrite.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace purslet {

std::optional<StoreReplacement::Started>
StoreReplacement::begin(ModelContext& context, std::size_t categories, std::size_t expenses) {
    context.checkThread();
    if (context.writesLeased() || context.m_database.isInMemory() || context.loadError())
        return std::nullopt;
    // The rows still being read belong to what is replaced: none may arrive after it.
    if (!context.isFullyLoaded())
        context.finishLoading();
    const PersistentID lastCategory = context.lastIdentity(static_cast<const Category*>(nullptr));
    const PersistentID lastExpense = context.lastIdentity(static_cast<const Expense*>(nullptr));
    // Past the largest identity, inserting reuses free ones, which only the context knows.
    if (context.loadError() || context.hasChanges() || !identitiesFitAfter(lastCategory, categories) ||
        !identitiesFitAfter(lastExpense, expenses))
        return std::nullopt;
    std::optional<StoreWriteLease> lease = context.leaseWrites();
    if (!lease)
        return std::nullopt;
    return Started{Plan{context.m_database.path(), lastCategory, lastExpense}, std::move(*lease)};
}

StoreReplacement::Written StoreReplacement::write(const Plan& plan, StoreWriteLease lease,
                                                  std::vector<CategoryRef> categories,
                                                  std::vector<ExpenseRef> expenses,
                                                  const std::function<void(std::size_t)>& progress,
                                                  const StoreWrite& alsoWrite) {
    // The identities inserting them one by one would give, in the same order.
    PersistentID lastCategory = plan.lastCategoryId;
    PersistentID lastExpense = plan.lastExpenseId;
    if (!identitiesFitAfter(lastCategory, categories.size()) ||
        !identitiesFitAfter(lastExpense, expenses.size()))
        throw std::overflow_error("the identities after the last one are taken");
    for (const auto& category : categories) {
        category->m_id = ++lastCategory;
        category->m_expenseCount = 0;
    }
    for (const auto& expense : expenses) {
        expense->m_id = ++lastExpense;
        if (expense->m_category)
            ++expense->m_category->m_expenseCount;
    }

    writeOnOwnConnection(plan.store, StoredRows::replaced, categories, expenses, progress, alsoWrite);

    // List order. A backup lists expenses newest first, so this is mostly a check.
    if (!std::is_sorted(categories.begin(), categories.end(), CategoryBefore{}))
        std::stable_sort(categories.begin(), categories.end(), CategoryBefore{});
    if (!std::is_sorted(expenses.begin(), expenses.end(), ExpenseBefore{}))
        std::sort(expenses.begin(), expenses.end(), ExpenseBefore{});
    Written result;
    result.categories = std::move(categories);
    result.expenses = std::move(expenses);
    result.lastCategoryId = lastCategory;
    result.lastExpenseId = lastExpense;
    result.lease = std::move(lease);
    return result;
}

bool StoreReplacement::adopt(ModelContext& context, Written& written, std::size_t count) {
    context.checkThread();
    count = std::max<std::size_t>(count, 1);
    const std::size_t total = written.size();
    const std::size_t categories = written.categories.size();
    if (written.swapped) {
        // The records replaced are detached, a slice per call.
        const std::size_t until = std::min(total, written.detached + std::min(count, total));
        for (; written.detached < until; ++written.detached) {
            if (written.detached < categories)
                ModelContext::detach(*written.categories[written.detached]);
            else
                ModelContext::detach(*written.expenses[written.detached - categories]);
        }
        return written.detached == total;
    }

    // Attaching is all this thread does per record; the lists stay as they are until the end.
    const std::size_t until = std::min(total, written.placed + std::min(count, total));
    for (; written.placed < until; ++written.placed) {
        auto attach = [&context](auto& record) {
            record.m_context = &context;
            record.m_live = record.m_stored = record.m_inList = true;
        };
        if (written.placed < categories)
            attach(*written.categories[written.placed]);
        else
            attach(*written.expenses[written.placed - categories]);
    }
    if (written.placed < total)
        return false;

    // Nothing unsaved can be kept (saves were refused meanwhile): the store holds the replacement.
    context.forgetUnsaved();
    context.m_categories.swap(written.categories);
    context.m_expenses.swap(written.expenses);
    PersistentID& lastCategory = context.lastIdentity(static_cast<const Category*>(nullptr));
    PersistentID& lastExpense = context.lastIdentity(static_cast<const Expense*>(nullptr));
    lastCategory = std::max(lastCategory, written.lastCategoryId);
    lastExpense = std::max(lastExpense, written.lastExpenseId);
    written.swapped = true;
    written.detached = 0;
    // The replaced records leave the context's view at once; their handles are detached next.
    for (const auto& category : written.categories)
        category->m_live = category->m_inList = false;
    written.lease.release();
    context.m_pending.reset = context.m_pending.replaced = true;
    context.processPendingChanges();
    return written.size() == 0;
}

} // namespace purslet
