#pragma once

#include <string>
#include <string_view>

namespace purslet {

// The text with Unicode white space and line breaks removed from both ends (invalid UTF-8 at an
// end is kept). Used for amounts and for notes.
[[nodiscard]] std::string trimmedWhitespaceAndNewlines(std::string_view text);

} // namespace purslet
