#pragma once

#include <filesystem>
#include <system_error>

namespace purslet {

// The base directory an XDG variable names (such as XDG_DATA_HOME), or the user's home joined
// with `fallback` (such as ".local/share") when the variable is unset, empty or relative (the
// XDG rules say relative values are invalid).
[[nodiscard]] std::filesystem::path xdgBaseDirectory(const char* variable,
                                                     const std::filesystem::path& fallback);

// Creates `directory` and whichever of its parents are missing, each new one readable by the
// owner only (0700) and synced into its parent; folders that exist already are left as they are. The one way this program
// makes its folders (the store's, the settings', the backups'). Returns the failure, or an empty
// code when the directory exists afterwards.
[[nodiscard]] std::error_code createPrivateDirectories(const std::filesystem::path& directory);

} // namespace purslet
