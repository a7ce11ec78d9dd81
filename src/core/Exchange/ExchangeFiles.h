#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

// The names of the files the exchange writes into the temporary directory, and the start-up
// cleanup of what an interrupted write leaves there.
namespace purslet::ExchangeFiles {

// expenses-<UUID>.csv
inline constexpr std::string_view csvPrefix = "expenses-";
inline constexpr std::string_view csvExtension = ".csv";
// purslet-backup-<UUID>.json
inline constexpr std::string_view backupPrefix = "purslet-backup-";
inline constexpr std::string_view backupExtension = ".json";

// Removes the side files of exports and backups whose process was killed mid-write from the
// temporary directory (finished files are the user's and stay). Returns how many; never throws.
// Run once at start-up.
std::size_t removeInterruptedWrites();
// The same in each of `folders`, the other folders the app writes into (the automatic backups',
// the settings'): side files of killed backups, exports and settings writes. Never throws.
std::size_t removeInterruptedWrites(const std::vector<std::filesystem::path>& folders);

} // namespace purslet::ExchangeFiles
