#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace purslet {
class ModelContext;
class UserSettings;
} // namespace purslet

namespace purslet::bench {

// Realistic store content, the same for the same arguments on every run:
// - categoryCount categories (at least 1): the eight defaults first (with their keys), then
//   user-made ones with Latin, Cyrillic and emoji names;
// - expenseCount expenses over five years (2020-2024), entered mostly in date order with some
//   backdated, amounts 0.50 to a few hundred euros, about 4% uncategorised, notes of 0 to 40
//   characters mixing Latin, Cyrillic and emoji (a third empty), and about 0.5% legacy
//   records without amountCents.
// Inserts into the context without saving.
void populate(ModelContext& context, std::size_t expenseCount, std::size_t categoryCount, std::uint64_t seed);

// Writes a new on-disk store at `path` (replacing any file there) holding populate()'s content.
void makeStoreFile(const std::filesystem::path& path, std::size_t expenseCount, std::size_t categoryCount,
                   std::uint64_t seed);

// A store file with that content, made once and kept in cacheDirectory(). Benchmarks open it
// read-write: copy it first when the benchmark saves into it.
[[nodiscard]] const std::filesystem::path&
cachedStoreFile(std::size_t expenseCount, std::size_t categoryCount = 8, std::uint64_t seed = 1);

// A backup file of cachedStoreFile(expenseCount, 8, seed)'s records, made once and kept in
// cacheDirectory() (written with English texts).
[[nodiscard]] const std::filesystem::path& cachedBackupFile(std::size_t expenseCount, std::uint64_t seed = 2);

// Where generated store and backup files are kept: $PURSLET_BENCH_CACHE when set (so that
// processes run one after the other make each file once; the caller removes the directory),
// otherwise scratchDirectory().
[[nodiscard]] const std::filesystem::path& cacheDirectory();

// A private temporary directory, removed at exit, for benchmarks' own scratch files.
[[nodiscard]] const std::filesystem::path& scratchDirectory();

// The standard settings with the interface language set to English, for the length of a scope.
class EnglishScope {
  public:
    EnglishScope();
    ~EnglishScope();
    EnglishScope(const EnglishScope&) = delete;
    EnglishScope& operator=(const EnglishScope&) = delete;

  private:
    std::unique_ptr<UserSettings> m_settings;
};

} // namespace purslet::bench
