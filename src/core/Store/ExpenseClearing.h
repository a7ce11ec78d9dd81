#pragma once

#include "Store/ModelContext.h"
#include "Store/StoreWriteLease.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace purslet {

// Deleting every expense of a store on disk (the categories stay) without holding up the
// interface thread:
//   1. begin() on the context's thread: the store file, and the lease that holds saves back from
//      now on (a save with changes fails with a StoreError, so the file and the context cannot
//      drift apart);
//   2. write() on a worker: every expense row deleted in one transaction on a connection of its
//      own, with the caller's writes of other tables in it (rows naming an expense follow the
//      schema's own rules, as for a delete saved from the context);
//   3. adopt() on the context's thread, a slice per call: the first call empties the list at
//      once, ends the lease and tells observers with one reset; later calls detach the removed
//      records.
// Until the commit nothing has changed: a failure, a cancellation or the process ending
// leaves every expense stored. The lease travels with the job, so whatever ends the job ends it.
class ExpenseClearing {
  public:
    struct Started {
        std::filesystem::path store;
        std::size_t expenses = 0; // stored expenses, for a progress bar
        StoreWriteLease lease;
    };
    // The committed deletion, waiting to be adopted; once adopted it holds the removed records,
    // detached a slice at a time, which may then be destroyed on any thread.
    struct Cleared {
        StoreWriteLease lease;
        std::vector<ExpenseRef> removed;
        bool emptied = false;     // the context's list is empty now
        std::size_t detached = 0; // removed records detached so far
    };

    // Starts a deletion, or returns nothing where the store cannot take one this way (in memory,
    // with unsaved changes, a write elsewhere under way, rows found unreadable): then remove
    // and save instead. A store still loading in the background is loaded whole first.
    [[nodiscard]] static std::optional<Started> begin(ModelContext& context);

    // Worker side: deletes every expense row and runs `alsoWrite` on the same connection, in one
    // transaction. `progress` is told the number of rows deleted now and then, and once more
    // just before the commit; whatever it or `alsoWrite` throws rolls the transaction back (a
    // cancellation) and ends the lease. Touches no context. Throws StoreError.
    [[nodiscard]] static Cleared write(const std::filesystem::path& store, StoreWriteLease lease,
                                       const std::function<void(std::size_t)>& progress,
                                       const StoreWrite& alsoWrite = {});

    // The first call empties the context's expense list, zeroes the categories' counts, ends the
    // lease and tells observers with one reset; each later call detaches up to `count` of the
    // removed records. Returns true once every one is detached.
    static bool adopt(ModelContext& context, Cleared& cleared, std::size_t count);
};

} // namespace purslet
