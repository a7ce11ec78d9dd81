/*
 * Copies the store's categories and expenses into plain values, in one go or in slices, and reads
 * a file's bytes for the import. The snapshot itself holds the progress of a sliced copy: the
 * number of expenses already in it is the index where the next slice starts.
 */
#include "Import/ImportSnapshot.h"

#include "Import/ImportError.h"
#include "Store/ModelContext.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"

#include <algorithm>
#include <cerrno>

namespace purslet {

ImportStoreSnapshot takeImportSnapshot(const ModelContext& context) {
    ImportStoreSnapshot snapshot = beginImportSnapshot(context);
    (void)continueImportSnapshot(context, snapshot, context.expenses().size());
    return snapshot;
}

ImportStoreSnapshot beginImportSnapshot(const ModelContext& context) {
    ImportStoreSnapshot snapshot;
    snapshot.categories.reserve(context.categories().size());
    for (const auto& c : context.categories())
        snapshot.categories.push_back({c->persistentModelID(), c->name(), c->localizationKey(), c->displayName()});
    snapshot.expenses.reserve(context.expenses().size());
    return snapshot;
}

bool continueImportSnapshot(const ModelContext& context, ImportStoreSnapshot& snapshot, std::size_t count) {
    const auto expenses = context.expenses();
    const std::size_t from = std::min(snapshot.expenses.size(), expenses.size());
    // Capping the count by what remains keeps the sum from overflowing: with 10 expenses, 8 taken
    // and a count of 5, this is 8 + 2 = 10 and the call returns true.
    const std::size_t until = from + std::min(count, expenses.size() - from);
    for (std::size_t i = from; i < until; ++i)
        snapshot.expenses.push_back(ExpenseCopy::of(*expenses[i]));
    return until == expenses.size();
}

std::shared_ptr<const std::string> readImportFile(const std::filesystem::path& path) {
    try {
        auto bytes = std::make_shared<const std::string>(readWholeFile(path, maximumImportBytes, FileKinds::regularOnly));
        if (bytes->empty())
            throw ImportError(ImportError::Kind::empty);
        return bytes;
    } catch (const FileError& error) {
        // Only the size error becomes an ImportError; other read failures pass through as
        // FileError.
        if (error.code() == std::errc::file_too_large)
            throw ImportError(ImportError::Kind::tooLarge);
        throw;
    }
}

} // namespace purslet
