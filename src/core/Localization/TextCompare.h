#pragma once

#include <string>
#include <string_view>

namespace purslet {

// The NFC form of UTF-8 text (invalid UTF-8 is returned unchanged).
[[nodiscard]] std::string nfc(std::string_view text);
// Equality of texts under canonical equivalence, case-sensitive: the program's one rule for
// comparing names.
[[nodiscard]] bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace purslet

namespace purslet {

// The form in which search compares texts: case-folded (ICU full case folding; the Turkic rules
// for the dotted and dotless i when `languageCode` is "tr" or "az"), compatibility-decomposed
// (NFKD: "ﬁ" is "fi", a full-width "Ａ" is "a"), without accents (nonspacing diacritical marks,
// so "é" is "e", "ё" is "е" and "й" is "и") and without default-ignorable code points (joiners,
// variation selectors, soft hyphens). Each code point folds on its own, so the fold of a text
// is the concatenation of the folds of its code points and a substring of a text folds to a
// substring of its fold. Malformed UTF-8 bytes become U+FFFD. The result is well-formed UTF-8
// and never contains the byte 0xFF. Safe to call from any thread.
[[nodiscard]] std::string foldedForSearch(std::string_view text, std::string_view languageCode);

// foldedForSearch appended to `out` (no allocation beyond the growth of `out`).
void appendFoldedForSearch(std::string& out, std::string_view text, std::string_view languageCode);

} // namespace purslet
