/*
 * Writes a batch of records to the store file as one transaction on a separate connection, so old
 * rows, new rows and the caller's extra tables change together or not at all.
 */
#include "Store/WorkerWrite.h"

#include "Store/StoreDatabase.h"

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace purslet {

bool identitiesFitAfter(PersistentID last, std::size_t count) {
    // A negative `last` counts as 0, which keeps the subtraction from overflowing; with `last` two
    // below the maximum, 2 more fit and 3 do not.
    const auto room = static_cast<std::uint64_t>(std::numeric_limits<PersistentID>::max() -
                                                 std::max<PersistentID>(last, 0));
    return count <= room;
}

void writeOnOwnConnection(const std::filesystem::path& store, StoredRows rows,
                          const std::vector<CategoryRef>& categories, const std::vector<ExpenseRef>& expenses,
                          const std::function<void(std::size_t)>& progress, const StoreWrite& alsoWrite,
                          const ImportWrite& import) {
    // Told often enough for a progress bar, rarely enough to cost nothing.
    constexpr std::size_t kProgressEvery = 4096;
    // Declared outside the try because the handler still needs it to build the error.
    std::unique_ptr<StoreDatabase> database = StoreDatabase::openWriter(store);
    try {
        StoreDatabase::WriteTransaction transaction(*database);
        if (rows == StoredRows::replaced)
            database->deleteEverything();
        const std::optional<std::int64_t> importId =
            import ? std::optional<std::int64_t>(import(database->connection())) : std::nullopt;
        // One count spans both loops: after 4000 categories, the first report comes at the 96th
        // expense.
        std::size_t written = 0;
        for (const auto& category : categories) {
            database->insertCategory(*category);
            if (++written % kProgressEvery == 0)
                progress(written);
        }
        for (const auto& expense : expenses) {
            database->insertExpense(*expense, importId);
            if (++written % kProgressEvery == 0)
                progress(written);
        }
        if (alsoWrite)
            alsoWrite(database->connection());
        progress(written); // the last chance to give up before the store changes
        transaction.commit();
    } catch (const SQLite::Exception& error) {
        // The transaction has already been unwound here; exceptions of other types, such as a
        // cancellation from `progress`, pass through unconverted.
        throw database->saveError(error);
    }
}

} // namespace purslet
