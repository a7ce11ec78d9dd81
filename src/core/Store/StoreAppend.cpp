/*
 * Moves a batch of new records into a store and its context in three steps. The plan made under
 * the context's thread check carries all that the worker needs (path, identity range, sorted
 * category addresses, list sizes), so the write reads no context. The written records then come
 * back with the lease and a spare array, and are adopted in slices by repeated calls that share
 * one cursor, `placed`. The lease passes by move from step to step, so saves stay held back until
 * the last slice releases it.
 */
#include "Store/StoreAppend.h"

#include "Store/ListOrder.h"
#include "Store/StoreDatabase.h"
#include "Store/WorkerWrite.h"

#include <algorithm>
#include <limits>

namespace purslet {

std::optional<StoreAppend::Started> StoreAppend::begin(ModelContext& context,
                                                       const std::vector<CategoryRef>& categories,
                                                       std::size_t expenseCount) {
    context.checkThread();
    // References to the context's own counters: advancing them below is what reserves the
    // identities.
    PersistentID& lastCategory = context.lastIdentity(static_cast<const Category*>(nullptr));
    PersistentID& lastExpense = context.lastIdentity(static_cast<const Expense*>(nullptr));
    // Past the largest identity, inserting reuses free ones, which a worker cannot pick.
    if (!identitiesFitAfter(lastCategory, categories.size()) || !identitiesFitAfter(lastExpense, expenseCount))
        return std::nullopt;
    for (const auto& category : categories) {
        if (!category || category->m_context)
            throw std::invalid_argument("an appended category must be new");
    }
    // Taken after the checks and before any record or counter changes, so a refusal leaves both as
    // they were.
    std::optional<StoreWriteLease> lease = context.leaseWrites();
    if (!lease)
        return std::nullopt;
    // With a last identity of 41 the first expense gets 42; with none yet (0) it gets 1.
    Plan plan{context.m_database.path(), std::max<PersistentID>(lastExpense, 0) + 1, expenseCount,
              context.m_expenses.size() + context.m_load.unloaded(),
              context.m_expenses.roomInFront() + context.m_expenses.capacity(), {}};
    plan.namable.reserve(context.categories().size() + categories.size());
    for (const auto& category : context.categories())
        plan.namable.push_back(category.get());
    for (const auto& category : categories) {
        ModelContext::detach(*category);
        category->m_id = ++lastCategory;
        plan.namable.push_back(category.get());
    }
    // Sorted by address, as the binary search in write() needs.
    std::sort(plan.namable.begin(), plan.namable.end());
    // The whole range is taken now, even if the worker numbers the expenses later: after 41 and
    // three expenses the counter stands at 44, so a record inserted meanwhile cannot collide with
    // them.
    lastExpense = std::max<PersistentID>(lastExpense, 0) + static_cast<PersistentID>(expenseCount);
    return Started{std::move(plan), std::move(*lease)};
}

std::optional<StoreAppend::Started> StoreAppend::begin(ModelContext& context,
                                                       const std::vector<CategoryRef>& categories,
                                                       const std::vector<ExpenseRef>& expenses) {
    context.checkThread();
    // All expenses are checked before the other begin() runs, because that call already numbers
    // the categories and takes the lease.
    for (const auto& expense : expenses) {
        if (!expense || expense->m_context)
            throw std::invalid_argument("an appended expense must be new");
        const CategoryRef& category = expense->m_category;
        if (category && category->m_context && !(category->m_context == &context && category->m_live))
            throw std::invalid_argument("an appended expense names a category of no store");
    }
    std::optional<Started> started = begin(context, categories, expenses.size());
    if (!started)
        return std::nullopt;
    // The caller's other rows name the expenses by identity: they have theirs now.
    started->plan.expensesChecked = true;
    PersistentID id = started->plan.firstExpense;
    for (const auto& expense : expenses) {
        ModelContext::detach(*expense);
        expense->m_id = id++;
    }
    return started;
}

StoreAppend::Written StoreAppend::write(const Plan& plan, StoreWriteLease lease,
                                        std::vector<CategoryRef> categories, std::vector<ExpenseRef> expenses,
                                        const std::function<void(std::size_t)>& progress,
                                        const StoreWrite& alsoWrite, const ImportWrite& import) {
    // One expense too many would take an identity past the reserved range, which the context may
    // have given to another record.
    if (expenses.size() != plan.expenseCount)
        throw std::invalid_argument("the appended expenses are not those begun");
    if (!plan.expensesChecked) {
        PersistentID id = plan.firstExpense;
        for (const auto& expense : expenses) {
            if (!expense || expense->m_context)
                throw std::invalid_argument("an appended expense must be new");
            const Category* category = expense->m_category.get();
            if (category && !std::binary_search(plan.namable.begin(), plan.namable.end(), category))
                throw std::invalid_argument("an appended expense names a category of no store");
            ModelContext::detach(*expense);
            expense->m_id = id++;
        }
    }
    writeOnOwnConnection(plan.store, StoredRows::kept, categories, expenses, progress, alsoWrite, import);
    // Stored: their order is the adoption's own now. In list order, each slice is a run of
    // neighbouring dates.
    putInListOrder(expenses);
    Written result;
    // For 160000 needed entries, 170000 are reserved; below 16384 the fixed 1024 is the larger
    // margin.
    if (const std::size_t needed = plan.listed + expenses.size(); needed > plan.listRoom) {
        // A sixteenth more, so the expenses added next do not make the list grow at once.
        result.room.reserve(needed + std::max<std::size_t>(1024, needed / 16));
        // Filling the array to its capacity writes to its memory here on the worker; clearing
        // drops the empty entries but keeps the allocation.
        result.room.resize(result.room.capacity());
        result.room.clear();
    }
    result.categories = std::move(categories);
    result.expenses = std::move(expenses);
    result.lease = std::move(lease);
    return result;
}

bool StoreAppend::adopt(ModelContext& context, Written& written, std::size_t count) {
    context.checkThread();
    // A count of 0 still adopts one record, so a caller that repeats until true always gets there.
    count = std::max<std::size_t>(count, 1);
    const std::size_t total = written.size();
    const std::size_t categories = written.categories.size();
    std::vector<ExpenseRef>& expenses = written.expenses;
    ExpenseList& list = context.m_expenses;
    // `split` starts above any possible size, so this runs on the first call only.
    if (written.split > expenses.size()) {
        // Those from `split` on go after every listed expense (ties included: a listed record
        // keeps its place before an equal one).
        const ExpenseBefore before;
        // If the last listed expense is of 10 May and the new ones are of 20, 12, 8 and 3 May,
        // `split` is 2: the last two are appended, the first two go in front. An empty list gives
        // 0, so all are appended.
        written.split = list.empty() ? 0
                                     : static_cast<std::size_t>(
                                           std::partition_point(expenses.begin(), expenses.end(),
                                                                [&](const ExpenseRef& e) {
                                                                    return !before(list[list.size() - 1], e);
                                                                }) -
                                           expenses.begin());
        list.makeRoom(written.split, expenses.size() - written.split + context.m_load.unloaded(), written.room);
    }
    {
        // One merge into the lists per slice.
        const ModelContext::Batch batch(context);
        // Categories go first, so an expense never enters the context ahead of a new category it
        // names; what is left of `count` goes to expenses.
        for (; written.placed < categories && count > 0; --count)
            context.adoptStored(written.categories[written.placed++]);
        const std::size_t older = expenses.size() - written.split;
        // Wraps around while categories remain, but `count` is then 0 and neither branch below
        // runs.
        const std::size_t done = written.placed - categories;
        if (count > 0 && done < older) {
            // After the last listed expense, newest first.
            const std::size_t from = written.split + done;
            // A slice stops at the end of this run even with `count` left over; the other run
            // starts with the next call.
            const std::size_t until = from + std::min(count, older - done);
            for (std::size_t i = from; i < until; ++i)
                context.adoptStored(expenses[i]);
            written.placed += until - from;
        } else if (count > 0 && written.placed < total) {
            // Into the room in front, a run of neighbours at a time, oldest run first: a run
            // moves only the listed expenses newer than its oldest.
            const std::size_t until = written.split - (done - older);
            // Works backwards from `split`: with a split of 10 and 4 already placed in front,
            // `until` is 6, and a count of 4 adopts indexes 2 to 5. The minimum keeps the last run
            // from going below 0.
            const std::size_t from = until - std::min(count, until);
            for (std::size_t i = from; i < until; ++i)
                context.adoptStored(expenses[i]);
            written.placed += until - from;
        }
    }
    // Also true on the first call when nothing was written, so an empty job still ends its lease.
    const bool done = written.placed == total;
    if (done)
        written.lease.release();
    // Runs after the batch has closed and, on the last slice, after the lease has ended, so
    // observers hear of the records once saves are no longer held back by this job.
    context.processPendingChanges();
    return done;
}

} // namespace purslet
