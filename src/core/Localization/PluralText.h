#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Texts with a count, in the plural form the interface language gives the count (ICU plural
// rules: English one/other, Russian one/few/many). Each form is its own string-table key, the
// key followed by "|" and the form's keyword ("Every %lld days|few"); a missing form falls back
// to "|other", then to the key itself. Interface thread only, like L10n.
namespace purslet::L10n {

// ICU's plural keyword of n in the language in force ("one", "few", "many", "other").
[[nodiscard]] std::string pluralCategory(std::int64_t n);

// The form of `key` for n with "%lld" replaced by n.
[[nodiscard]] std::string formatPlural(std::string_view key, std::int64_t n);
// The same with "%@" also replaced by text.
[[nodiscard]] std::string formatPlural(std::string_view key, std::int64_t n, std::string_view text);

} // namespace purslet::L10n
