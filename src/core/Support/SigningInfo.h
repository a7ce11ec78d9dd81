#pragma once

#include "Support/Date.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace purslet::SigningInfo {

// When the installed build was written: the executable's modification time, else its creation
// time; absent when neither can be read. Computed on every call. The seven-day signature is a
// developer build's, so only an executable running from the build tree it was built in has
// this date: an installed or packaged copy keeps its build's file time, which would mean
// nothing, and has none.
[[nodiscard]] std::optional<Date> installedAt();
// Whole days until installedAt + 7 days, rounded up (negative once past); absent with installedAt.
[[nodiscard]] std::optional<std::int64_t> daysLeft();

// The folder a developer build's executables run from, fixed when the build is configured;
// absent in a build made to be installed (a package).
[[nodiscard]] std::optional<std::filesystem::path> buildTreeDirectory();
// Whether `executable` lies directly in `buildTree` (both resolved through symbolic links).
[[nodiscard]] bool runsFromBuildTree(const std::filesystem::path& executable,
                                     const std::optional<std::filesystem::path>& buildTree);

// Tests: a file that stands for a developer build's executable run from its build tree
// (default: the running executable, /proc/self/exe, checked against buildTreeDirectory()); an
// empty optional restores the default.
void setExecutablePathForTesting(std::optional<std::filesystem::path> path);

} // namespace purslet::SigningInfo
