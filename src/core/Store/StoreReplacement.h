#pragma once

#include "Store/ModelContext.h"
#include "Store/StoreWriteLease.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace purslet {

// Replacing the whole content of a store on disk (restoring a backup) without holding up the
// interface thread:
//   1. begin() on the context's thread: the plan for the worker, and the lease that holds saves
//      back from now on (a save with changes fails with a StoreError, so the file and the
//      context cannot drift apart);
//   2. write() on a worker: the new records written over the whole store in one transaction on
//      a connection of its own (with the caller's own writes of other tables in it);
//   3. adopt() on the context's thread, a slice per call: the records are taken into the
//      context, observers are told once, with a reset, and the lease ends.
// The lease travels with the job (into write(), then inside Written): whatever ends the job
// (a failure, a cancellation, a result dropped because its screen went away) ends the lease.
class StoreReplacement {
  public:
    // What the worker needs: the store file and the identities the new records continue from
    // (the same ones inserting them into the context would give).
    struct Plan {
        std::filesystem::path store;
        PersistentID lastCategoryId = 0;
        PersistentID lastExpenseId = 0;
    };
    struct Started {
        Plan plan;
        StoreWriteLease lease;
    };
    // Records written by write(), in list order, not yet part of any context, with the lease.
    // Once adopted it holds the records that were replaced, detached from the context.
    struct Written {
        std::vector<CategoryRef> categories;
        std::vector<ExpenseRef> expenses;
        PersistentID lastCategoryId = 0; // the identities the context continues from
        PersistentID lastExpenseId = 0;
        StoreWriteLease lease;
        std::size_t placed = 0;   // records taken into the context so far
        bool swapped = false;     // the lists now hold the new records
        std::size_t detached = 0; // replaced records detached so far (after the swap)
        [[nodiscard]] std::size_t size() const { return categories.size() + expenses.size(); }
    };

    // Starts a replacement by this many records, or returns nothing where the store cannot take
    // one this way (in memory, with unsaved changes, a write elsewhere under way, identities
    // running out, or rows found unreadable): then insert and save instead. A store still
    // loading in the background is loaded whole first.
    [[nodiscard]] static std::optional<Started> begin(ModelContext& context, std::size_t categories,
                                                      std::size_t expenses);

    // Worker side: gives the new records (detached, in the order they are to be inserted,
    // expenses naming categories of `categories` or none) their identities, writes them over
    // the whole store in one transaction, runs `alsoWrite` on the same connection inside it
    // (other record types' tables: clear them, write a restore's rows), and puts them in list
    // order. `progress` is told the number of records written now and then, and once more just
    // before the commit; whatever it or `alsoWrite` throws rolls the transaction back (a
    // cancellation) and ends the lease. Touches no context. Throws StoreError.
    [[nodiscard]] static Written write(const Plan& plan, StoreWriteLease lease,
                                       std::vector<CategoryRef> categories, std::vector<ExpenseRef> expenses,
                                       const std::function<void(std::size_t)>& progress,
                                       const StoreWrite& alsoWrite = {});

    // Takes up to `count` more records of a written replacement; the call that has placed them
    // all swaps the lists, swaps the replaced records into `written`, ends the lease and tells
    // observers with one reset. Later calls detach the replaced records, `count` at a time;
    // the call that has detached the last one returns true (they may then be destroyed on any
    // thread).
    static bool adopt(ModelContext& context, Written& written, std::size_t count);
};

} // namespace purslet
