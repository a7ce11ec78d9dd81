#pragma once

#include "Support/Date.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace purslet::SigningInfo {

// When the installed build was written: the executable's modification time, else its creation
// time; absent when neither can be read. Computed on every call.
[[nodiscard]] std::optional<Date> installedAt();
// Whole days until installedAt + 7 days, rounded up (negative once past); absent with installedAt.
[[nodiscard]] std::optional<std::int64_t> daysLeft();

// Tests: the file that stands for the installed app (default /proc/self/exe); an empty
// optional restores the default.
void setExecutablePathForTesting(std::optional<std::filesystem::path> path);

} // namespace purslet::SigningInfo
