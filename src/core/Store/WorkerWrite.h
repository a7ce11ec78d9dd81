#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ModelContext.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace purslet {

// Whether `count` identities follow `last` before the largest possible one.
[[nodiscard]] bool identitiesFitAfter(PersistentID last, std::size_t count);

// What a write on a worker's own connection does with the rows already stored.
enum class StoredRows { kept, replaced };

// A write run first in the transaction of a bulk write that gives the import the expenses
// written after it come from (the id their rows name).
using ImportWrite = std::function<std::int64_t(SQLite::Database&)>;

// The one write of many records on a connection of its own to the store file (a restore, a bulk
// append): in one transaction, the stored rows deleted first when `rows` says so, then the
// categories, the expenses and `alsoWrite`. `progress` is told the number of records written now
// and then, and once more just before the commit; whatever it throws rolls the transaction back
// (a cancellation). With `import`, it runs before any row is written and the expenses name the
// import it gives. Touches no context. Throws StoreError.
void writeOnOwnConnection(const std::filesystem::path& store, StoredRows rows,
                          const std::vector<CategoryRef>& categories, const std::vector<ExpenseRef>& expenses,
                          const std::function<void(std::size_t)>& progress, const StoreWrite& alsoWrite,
                          const ImportWrite& import = {});

} // namespace purslet
