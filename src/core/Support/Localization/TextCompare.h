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
