#pragma once

#include "Import/ImportCommit.h"
#include "Store/ModelContext.h"
#include "Store/StoreAppend.h"
#include "Support/Date.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace purslet::ImportHistory {

// The import the Settings screen offers to undo: the latest one, while any of its expenses is
// still stored (a restore or deleting every expense removes them, and so ends the offer).
struct LastImport {
    std::int64_t id = 0;
    Date importedAt;
    std::int64_t expenseCount = 0; // as imported
};

// The write that records an import in the save that stores its records: the import row, its
// expenses named as its own, and a link from it to each of its new categories (which must have
// their ids, i.e. be inserted into the context already). Run it as the save's alsoWrite.
[[nodiscard]] StoreWrite recordImport(Date importedAt, const ImportedRecords& records);

// Inserts the records, records the import and saves, all in one transaction. On failure the
// context is rolled back and StoreError thrown: the store is exactly as it was.
void saveImport(ModelContext& context, const ImportedRecords& records, Date importedAt);

// The same import written by a worker on a connection of its own (a store on disk without
// unsaved changes): beginAppend() on the context's thread gives the records their identities
// and holds saves back; writeAppend() on the worker stores them with the import's rows in one
// transaction; StoreAppend::adopt() then takes them into the context a slice at a time. Where
// the store cannot take it (in memory, unsaved changes), beginAppend() returns nothing and
// touches no record: saveImport() instead.
struct AppendJob {
    StoreAppend::Plan plan;
    StoreWriteLease lease;
    ImportedRecords records;
    Date importedAt; // the import's own rows are made from the records on the worker
};
[[nodiscard]] std::optional<AppendJob> beginAppend(ModelContext& context, ImportedRecords records, Date importedAt);
// Throws what StoreAppend::write throws (and what `progress` throws): nothing is stored then.
[[nodiscard]] StoreAppend::Written writeAppend(AppendJob job, const std::function<void(std::size_t)>& progress);

// The import a stored expense came from, if any (read from the store: the records do not keep it).
[[nodiscard]] std::optional<std::int64_t> importOf(ModelContext& context, const Expense& expense);
// An expense of an import deleted and made again (an Undo) is the import's again: run as the
// alsoWrite of the save that stores it, under its new identity, this names it in its row and
// widens the import's bounds to hold that identity, so undoing the import removes it too. An
// import undone meanwhile is not brought back: the expense then stays the user's own.
[[nodiscard]] StoreWrite rejoin(std::int64_t import, const ExpenseRef& expense);

// The latest import, when it can still be undone.
[[nodiscard]] std::optional<LastImport> lastImport(ModelContext& context);

// What undoing an import removes: its expenses (also ones edited since) and the categories it
// created that nothing else uses (no other expense, nor a row of another table, such as a
// recurring rule or a budget).
struct UndoPlan {
    std::int64_t importId = 0;
    std::vector<ExpenseRef> expenses;
    std::vector<CategoryRef> categories;
};
[[nodiscard]] UndoPlan planUndo(ModelContext& context, std::int64_t importId);

// Removes what the plan names and the import's record in one save. Throws StoreError (the
// context rolled back) when the save fails.
void undo(ModelContext& context, const UndoPlan& plan);

} // namespace purslet::ImportHistory
