#pragma once

#include "Import/ImportPreview.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ModelContext.h"

#include <vector>

namespace purslet {

// The records an import made, in the order of the preview's rows.
struct ImportedRecords {
    std::vector<CategoryRef> categories; // the new categories that rows use
    std::vector<ExpenseRef> expenses;
};

// The records the ticked rows of a preview become: new categories (only those a ticked row
// uses; sortOrder after `lastSortOrder`) and one expense per ticked row, exactly as staged.
// Existing categories are looked up in `context`; a category that has gone since the preview
// leaves its rows without one. Nothing is inserted.
[[nodiscard]] ImportedRecords makeImportRecords(const ModelContext& context, const ImportPreview& preview,
                                                Date createdAt);
// The same from the context's categories taken beforehand, so a worker can make the records of
// a large import: it reads only the categories' identities and sort orders, which a live
// category keeps.
[[nodiscard]] ImportedRecords makeImportRecords(const std::vector<CategoryRef>& categories,
                                                const ImportPreview& preview, Date createdAt);

// Inserts the records into the context and saves them, with `alsoWrite` in the same
// transaction. On failure the context is rolled back and the StoreError thrown.
void saveImportRecords(ModelContext& context, const ImportedRecords& records, const StoreWrite& alsoWrite = {});

} // namespace purslet
