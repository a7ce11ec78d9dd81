#include "Exchange/ExchangeFiles.h"

#include "Support/AtomicFile.h"

#include <filesystem>
#include <system_error>

namespace purslet::ExchangeFiles {

std::size_t removeInterruptedWrites() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error)
        return 0;
    return removeLeftoverSideFiles(directory, {csvPrefix, backupPrefix});
}

} // namespace purslet::ExchangeFiles
