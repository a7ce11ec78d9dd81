#pragma once

#include "Store/ModelContext.h"
#include "Store/StoreWriteLease.h"
#include "Store/WorkerWrite.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace purslet {

// Adding many new records to a store on disk (an import's commit, the catch-up of recurring
// expenses) without holding up the interface thread:
//   1. begin() on the context's thread reserves the records' identities (the next ones, as
//      inserting them would give) and takes the lease that holds saves back from now on;
//   2. write() on a worker inserts their rows in one transaction on a connection of its own,
//      with the caller's writes of other tables (the import's or the ledger's rows) in the same
//      transaction;
//   3. adopt() on the context's thread, a slice per call (through the interface's sliced task),
//      makes them live stored records of the context; observers are told of each slice with
//      ordinary insert notifications (no reset). The last slice ends the lease.
// A failure or a cancellation on the worker rolls its transaction back: the store and the context
// stay exactly as they were (the reserved identities are not handed out again), and the lease
// ends with the job, whatever ends it. Meanwhile the context may change as usual; only saves
// wait (a save with changes fails with a StoreError).
//
// The records are the job's alone from begin() until adopted: detached, expenses naming one of
// the new categories, a live category of the context, or none. The worker reads them and the
// identities of the live categories they name, and touches nothing else.
class StoreAppend {
  public:
    struct Plan {
        std::filesystem::path store;
        // The identities of the expenses, in their order: firstExpense and those after it.
        PersistentID firstExpense = 0;
        std::size_t expenseCount = 0;
        // The context's expenses, stored and still to be loaded, and the entries its list's array
        // holds (the room in front included), at begin().
        std::size_t listed = 0;
        std::size_t listRoom = 0;
        // The categories an expense may name (the context's live ones at begin() and the new
        // ones), sorted: a worker compares the records' links with them and reads none of them.
        std::vector<const Category*> namable;
        bool expensesChecked = false; // begin() checked the expenses and gave them their identities
    };
    struct Started {
        Plan plan;
        StoreWriteLease lease;
    };
    // Rows written by write(), waiting to be adopted, with the lease.
    struct Written {
        std::vector<CategoryRef> categories;
        std::vector<ExpenseRef> expenses;
        StoreWriteLease lease;
        // The expenses are in list order. They are adopted in two runs that move no listed
        // record where their dates do not overlap the list's: those older than every listed one
        // (from `split` on) newest first, appended after the last; then the others oldest
        // first, each slice merged into the room in front.
        std::size_t placed = 0;                             // records adopted so far (categories first)
        std::size_t split = std::numeric_limits<std::size_t>::max(); // set by the first slice
        // Room for the context's list with the expenses in it, allocated and its pages touched
        // on the worker; the first slice moves the list into it (or, too small by then, the
        // list makes its room in place). Then the old array, freed with this.
        std::vector<ExpenseRef> room;
        [[nodiscard]] std::size_t size() const { return categories.size() + expenses.size(); }
    };

    // Gives the records their identities and holds saves back, or returns nothing (and touches
    // no record) where the store cannot take an append this way: in memory, a write elsewhere
    // under way, rows found unreadable, identities running out. Then insert and save instead.
    [[nodiscard]] static std::optional<Started> begin(ModelContext& context,
                                                      const std::vector<CategoryRef>& categories,
                                                      const std::vector<ExpenseRef>& expenses);
    // The same for `expenseCount` new expenses made on a worker: only the categories are given
    // their identities here; the expenses get theirs (the next ones, in the order write() is
    // given them) in write(), on the worker, so a million of them are not walked on this thread.
    // write() then refuses (std::invalid_argument, nothing written) expenses that are not new or
    // name a category neither new nor live in the context now.
    [[nodiscard]] static std::optional<Started> begin(ModelContext& context,
                                                      const std::vector<CategoryRef>& categories,
                                                      std::size_t expenseCount);

    // Worker side: inserts the records' rows and runs `alsoWrite` on the same connection, in one
    // transaction. `progress` is told the number of rows written now and then, and once more
    // just before the commit; whatever it or `alsoWrite` throws rolls the transaction back and
    // ends the lease. `import`, when given, runs first and names the import the expenses come
    // from. Touches no context. Throws StoreError.
    [[nodiscard]] static Written write(const Plan& plan, StoreWriteLease lease,
                                       std::vector<CategoryRef> categories, std::vector<ExpenseRef> expenses,
                                       const std::function<void(std::size_t)>& progress,
                                       const StoreWrite& alsoWrite = {}, const ImportWrite& import = {});

    // Makes up to `count` more written records part of the context and tells observers of them
    // as inserted. The call that has adopted the last one ends the lease and returns true.
    static bool adopt(ModelContext& context, Written& written, std::size_t count);
};

} // namespace purslet
