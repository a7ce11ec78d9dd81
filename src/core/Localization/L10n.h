#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The app's own text lookup. Interface thread only: the table cache has no lock and the
// language comes from UserSettings, which lives on that thread. Work that leaves the interface
// thread carries kinds and values (error kinds, snapshots), and their texts are looked up here,
// on the interface thread, when they are shown: an error's description() is asked for there.
namespace purslet::L10n {

// The language code in force: the stored "appLanguage" unless it is "system" or empty, else
// the first preferred localisation, else "en". Evaluated on every call.
[[nodiscard]] std::string effectiveCode();

// The translation of `key` in the language in force, or `key` itself. The table of a code is
// read from disk once per process.
[[nodiscard]] std::string t(std::string_view key);

// t(key) with its one "%lld" replaced by n (decimal, "-" for negatives).
[[nodiscard]] std::string format(std::string_view key, std::int64_t n);
// t(key) with its one "%@" replaced by text.
[[nodiscard]] std::string format(std::string_view key, std::string_view text);

// The resource directory holding <code>.lproj/Localizable.strings. Set by the app at start-up;
// setting it drops what was read from the previous one. Unset, it is <exe dir>/share/purslet
// when that exists, else <exe dir>/../share/purslet (the installed layout).
void setBundleDirectory(std::filesystem::path directory);
[[nodiscard]] const std::filesystem::path& bundleDirectory();

// The shipped languages (the .lproj directories of the bundle) in the order the environment
// prefers them: LANGUAGE (a colon list), LC_ALL, LC_MESSAGES, LANG.
[[nodiscard]] std::vector<std::string> preferredLocalizations();

// Tests: forget the cached tables and preferred localisations; count table loads.
void resetForTesting();
[[nodiscard]] int tableLoadCountForTesting();

} // namespace purslet::L10n
