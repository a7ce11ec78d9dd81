#include "Store/StoreAppend.h"

#include "Store/StoreDatabase.h"
#include "Store/WorkerWrite.h"

#include <algorithm>
#include <limits>

namespace purslet {

std::optional<StoreAppend::Started> StoreAppend::begin(ModelContext& context,
                                                       const std::vector<CategoryRef>& categories,
                                                       const std::vector<ExpenseRef>& expenses) {
    context.checkThread();
    PersistentID& lastCategory = context.lastIdentity(static_cast<const Category*>(nullptr));
    PersistentID& lastExpense = context.lastIdentity(static_cast<const Expense*>(nullptr));
    // Past the largest identity, inserting reuses free ones, which a worker cannot pick.
    if (!identitiesFitAfter(lastCategory, categories.size()) ||
        !identitiesFitAfter(lastExpense, expenses.size()))
        return std::nullopt;
    for (const auto& category : categories) {
        if (!category || category->m_context)
            throw std::invalid_argument("an appended category must be new");
    }
    for (const auto& expense : expenses) {
        if (!expense || expense->m_context)
            throw std::invalid_argument("an appended expense must be new");
        const CategoryRef& category = expense->m_category;
        if (category && category->m_context && !(category->m_context == &context && category->m_live))
            throw std::invalid_argument("an appended expense names a category of no store");
    }
    std::optional<StoreWriteLease> lease = context.leaseWrites();
    if (!lease)
        return std::nullopt;
    for (const auto& category : categories) {
        ModelContext::detach(*category);
        category->m_id = ++lastCategory;
    }
    for (const auto& expense : expenses) {
        ModelContext::detach(*expense);
        expense->m_id = ++lastExpense;
    }
    return Started{Plan{context.m_database.path()}, std::move(*lease)};
}

StoreAppend::Written StoreAppend::write(const Plan& plan, StoreWriteLease lease,
                                        std::vector<CategoryRef> categories, std::vector<ExpenseRef> expenses,
                                        const std::function<void(std::size_t)>& progress,
                                        const StoreWrite& alsoWrite, const ImportWrite& import) {
    writeOnOwnConnection(plan.store, StoredRows::kept, categories, expenses, progress, alsoWrite, import);
    Written result;
    result.categories = std::move(categories);
    result.expenses = std::move(expenses);
    result.lease = std::move(lease);
    return result;
}

bool StoreAppend::adopt(ModelContext& context, Written& written, std::size_t count) {
    context.checkThread();
    count = std::max<std::size_t>(count, 1);
    const std::size_t total = written.size();
    const std::size_t categories = written.categories.size();
    {
        // One merge into the lists per slice.
        const ModelContext::Batch batch(context);
        const std::size_t until = std::min(total, written.placed + std::min(count, total));
        for (; written.placed < until; ++written.placed) {
            if (written.placed < categories)
                context.adoptStored(written.categories[written.placed]);
            else
                context.adoptStored(written.expenses[written.placed - categories]);
        }
    }
    const bool done = written.placed == total;
    if (done)
        written.lease.release();
    context.processPendingChanges();
    return done;
}

} // namespace purslet
