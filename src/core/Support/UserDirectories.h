#pragma once

#include <filesystem>

namespace purslet {

// The base directory an XDG variable names (such as XDG_DATA_HOME), or the user's home joined
// with `fallback` (such as ".local/share") when the variable is unset, empty or relative (the
// XDG rules say relative values are invalid).
[[nodiscard]] std::filesystem::path xdgBaseDirectory(const char* variable,
                                                     const std::filesystem::path& fallback);

} // namespace purslet
