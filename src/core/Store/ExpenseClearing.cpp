#include "Store/ExpenseClearing.h"

#include "Store/StoreDatabase.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace purslet {

std::optional<ExpenseClearing::Started> ExpenseClearing::begin(ModelContext& context) {
    context.checkThread();
    if (context.writesLeased() || context.m_database.isInMemory() || context.loadError())
        return std::nullopt;
    // Rows still being read would arrive after the deletion: everything is in first.
    if (!context.isFullyLoaded())
        context.finishLoading();
    if (context.loadError() || context.hasChanges())
        return std::nullopt;
    std::optional<StoreWriteLease> lease = context.leaseWrites();
    if (!lease)
        return std::nullopt;
    return Started{context.m_database.path(), context.expenseCount(), std::move(*lease)};
}

ExpenseClearing::Cleared ExpenseClearing::write(const std::filesystem::path& store, StoreWriteLease lease,
                                                const std::function<void(std::size_t)>& progress,
                                                const StoreWrite& alsoWrite) {
    // Deleted a few thousand rows per statement, so a progress bar moves and a cancellation is
    // seen within a fraction of a second; the transaction keeps it all or nothing.
    constexpr int kRowsPerStatement = 4096;
    std::unique_ptr<StoreDatabase> database = StoreDatabase::openWriter(store);
    try {
        StoreDatabase::WriteTransaction transaction(*database);
        SQLite::Statement some(database->connection(),
                               "DELETE FROM expense WHERE id IN (SELECT id FROM expense LIMIT ?)");
        some.bind(1, kRowsPerStatement);
        std::size_t deleted = 0;
        while (true) {
            const int rows = some.exec();
            some.reset();
            if (rows <= 0)
                break;
            deleted += static_cast<std::size_t>(rows);
            progress(deleted);
        }
        if (alsoWrite)
            alsoWrite(database->connection());
        progress(deleted); // the last chance to give up before the store changes
        transaction.commit();
    } catch (const SQLite::Exception& error) {
        throw database->saveError(error);
    }
    Cleared cleared;
    cleared.lease = std::move(lease);
    return cleared;
}

bool ExpenseClearing::adopt(ModelContext& context, Cleared& cleared, std::size_t count) {
    context.checkThread();
    if (cleared.emptied) {
        const std::size_t until = std::min(cleared.removed.size(), cleared.detached + std::max<std::size_t>(count, 1));
        for (; cleared.detached < until; ++cleared.detached) {
            if (const ExpenseRef& expense = cleared.removed[cleared.detached])
                ModelContext::detach(*expense);
        }
        return cleared.detached == cleared.removed.size();
    }

    // Nothing unsaved can be kept (saves were refused meanwhile): the store holds no expense.
    context.forgetUnsaved();
    context.m_expenses.swap(cleared.removed); // the list's room in front comes along as nulls
    context.m_withoutCents.clear();
    for (const CategoryRef& category : context.m_categories)
        category->m_expenseCount = category->m_unloadedCount = 0;
    // The removed records are detached in the next calls, a slice at a time: a million of them
    // in one turn would hold up a frame.
    cleared.emptied = true;
    cleared.detached = 0;
    cleared.lease.release();
    context.m_pending.reset = context.m_pending.replaced = true;
    context.processPendingChanges();
    return cleared.removed.empty();
}

} // namespace purslet
