#pragma once

#include "Import/ImportPreview.h"

#include <filesystem>

namespace purslet {

class ModelContext;

// The store's categories and expenses as the import compares them. Interface thread (it reads
// the records and the displayed names in the interface language).
[[nodiscard]] ImportStoreSnapshot takeImportSnapshot(const ModelContext& context);
// The same a slice at a time, so a store of a million expenses does not hold the interface
// thread: the categories (and room for the expenses) first, then up to `count` more expenses
// per call, true once every expense is taken.
[[nodiscard]] ImportStoreSnapshot beginImportSnapshot(const ModelContext& context);
bool continueImportSnapshot(const ModelContext& context, ImportStoreSnapshot& snapshot, std::size_t count);

// The bytes of a file to import. Throws ImportError::tooLarge for a file over 256 MB (refused
// before it is read), ImportError::empty for an empty one, FileError when it cannot be read.
[[nodiscard]] std::shared_ptr<const std::string> readImportFile(const std::filesystem::path& path);

} // namespace purslet
