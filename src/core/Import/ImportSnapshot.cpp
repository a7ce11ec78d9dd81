#include "Import/ImportSnapshot.h"

#include "Import/ImportError.h"
#include "Store/ModelContext.h"
#include "Support/FileError.h"
#include "Support/ReadWholeFile.h"

#include <cerrno>

namespace purslet {

ImportStoreSnapshot takeImportSnapshot(const ModelContext& context) {
    ImportStoreSnapshot snapshot;
    snapshot.categories.reserve(context.categories().size());
    for (const auto& c : context.categories())
        snapshot.categories.push_back({c->persistentModelID(), c->name(), c->localizationKey(), c->displayName()});
    const auto expenses = context.expenses();
    snapshot.expenses.reserve(expenses.size());
    for (const auto& e : expenses)
        snapshot.expenses.push_back(ExpenseCopy::of(*e));
    return snapshot;
}

std::shared_ptr<const std::string> readImportFile(const std::filesystem::path& path) {
    try {
        auto bytes = std::make_shared<const std::string>(readWholeFile(path, maximumImportBytes, FileKinds::regularOnly));
        if (bytes->empty())
            throw ImportError(ImportError::Kind::empty);
        return bytes;
    } catch (const FileError& error) {
        if (error.code() == std::errc::file_too_large)
            throw ImportError(ImportError::Kind::tooLarge);
        throw;
    }
}

} // namespace purslet
