#pragma once

#include "Recurrence/RuleRepository.h"
#include "Store/StoreAppend.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace purslet {

// A catch-up of many occurrences (a daily rule last run years ago) stored the way a large
// import is: the expenses and their ledger rows written in one transaction on a worker's own
// connection (StoreAppend), then taken into the context a slice at a time, so the interface
// never waits for thousands of rows. All of it or none of it is stored, as with arrive().
//
//   1. begin() on the context's thread: the due occurrences become new expenses with their
//      identities, saves are held back (the lease) and the repository adds nothing more until
//      the job ends;
//   2. write() on a worker: the rows, in one transaction;
//   3. adopt() on the context's thread, a slice per call; the last call records the ledger
//      rows in the repository and gives what arrived.
// A failure or a cancellation on the worker leaves the store as it was; dropping the job on
// any thread ends the lease and the hold, and the next arrival adds what is still due.
namespace BulkArrival {

// Fewer due occurrences than this arrive through RuleRepository::arrive(), in one save.
inline constexpr std::size_t kAtLeast = 1000;

struct Job {
    StoreAppend::Plan plan;
    StoreWriteLease lease;
    std::shared_ptr<void> hold; // RuleRepository::holdArrivals()
    std::vector<ExpenseRef> expenses;
    std::vector<LedgerEntry> entries; // one per expense, in the same order
};

struct Written {
    StoreAppend::Written appended;
    std::shared_ptr<void> hold;
    std::vector<LedgerEntry> entries;
    bool recorded = false; // the entries are in the repository's ledger
};

// The job, or nothing where arrive() is the way: arrival not allowed or held, fewer than
// `atLeast` due, or a store that cannot take an append (in memory, unsaved changes, a write
// elsewhere under way). Then nothing is changed.
[[nodiscard]] std::optional<Job> begin(RuleRepository& rules, ModelContext& context, CalendarDay today,
                                       std::size_t atLeast = kAtLeast);
// Worker side. Throws StoreError, or what `progress` throws (nothing is stored then).
[[nodiscard]] Written write(Job job, const std::function<void(std::size_t)>& progress);
// Takes up to `count` more expenses into the context. The call that has taken the last one
// records the ledger rows, ends the lease and the hold, fills `arrived` and returns true.
bool adopt(RuleRepository& rules, ModelContext& context, Written& written, std::size_t count,
           ArrivalResult* arrived = nullptr);

} // namespace BulkArrival
} // namespace purslet
