#include "Support/TemporaryFiles.h"

#include "Support/FileError.h"
#include "Support/UUID.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace purslet {

std::filesystem::path temporaryDirectory(std::string_view nameForErrors) {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::temp_directory_path(error);
    if (error) {
        // The error names the file that could not be written, as every other write error does.
        const char* configured = std::getenv("TMPDIR");
        throw FileError(std::filesystem::path(configured && *configured ? configured : "/tmp") /
                            std::string(nameForErrors),
                        error);
    }
    return directory;
}

std::filesystem::path newTemporaryFileLocation(std::string_view prefix, std::string_view extension) {
    std::string name(prefix);
    name += makeUUID();
    name += extension;
    return temporaryDirectory(name) / name;
}

} // namespace purslet
