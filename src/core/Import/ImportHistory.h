#pragma once

#include "Import/ImportCommit.h"
#include "Store/ModelContext.h"
#include "Support/Date.h"

#include <cstdint>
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

// The write that records an import in the save that stores its records: the import row, and a
// link from it to each of its expenses and new categories (which must have their ids, i.e. be
// inserted into the context already). Run it as the save's alsoWrite.
[[nodiscard]] StoreWrite recordImport(Date importedAt, const ImportedRecords& records);

// Inserts the records, records the import and saves, all in one transaction. On failure the
// context is rolled back and StoreError thrown: the store is exactly as it was.
void saveImport(ModelContext& context, const ImportedRecords& records, Date importedAt);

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
