#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace purslet {

// The largest amount one expense may have, in euros (inclusive).
inline constexpr double maximumAmount = 1'000'000.0;

// The euro amount typed into the add-expense form, or none when the text is not acceptable.
// Every "," counts as the decimal point; Unicode white space and line breaks around the number
// are ignored; the rest must be one whole number in C strtod syntax (sign, digits, one point,
// exponent; hexadecimal and inf/nan forms parse and are then refused unless finite). Accepted
// values are finite, greater than 0 and at most maximumAmount.
[[nodiscard]] std::optional<double> parseAmount(std::string_view text);

} // namespace purslet
