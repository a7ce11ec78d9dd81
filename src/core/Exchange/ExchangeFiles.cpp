/*
 * Clears side files of interrupted writes out of the temporary directory or the given folders,
 * picking them by file name prefix.
 */
#include "Exchange/ExchangeFiles.h"

#include "Support/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace purslet::ExchangeFiles {

std::size_t removeInterruptedWrites() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    // With no temporary directory there is nothing to clear, and the error code replaces an
    // exception.
    if (error)
        return 0;
    return removeLeftoverSideFiles(directory, {csvPrefix, backupPrefix});
}

std::size_t removeInterruptedWrites(const std::vector<std::filesystem::path>& folders) {
    std::size_t removed = 0;
    for (const auto& folder : folders)
        removed += removeLeftoverSideFiles(folder, {csvPrefix, backupPrefix, "settings"});
    return removed;
}

} // namespace purslet::ExchangeFiles
