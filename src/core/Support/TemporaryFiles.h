#pragma once

#include <filesystem>
#include <string_view>

namespace purslet {

// The system's temporary directory (TMPDIR, default /tmp). Throws FileError naming
// <TMPDIR or /tmp>/`nameForErrors` when it is missing or not a directory.
[[nodiscard]] std::filesystem::path temporaryDirectory(std::string_view nameForErrors = {});

// <temporary directory>/<prefix><UUID><extension>. Throws FileError naming that file when the
// temporary directory is missing or not a directory.
[[nodiscard]] std::filesystem::path newTemporaryFileLocation(std::string_view prefix,
                                                             std::string_view extension);

} // namespace purslet
