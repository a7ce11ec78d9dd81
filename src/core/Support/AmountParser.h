#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace purslet {

// The largest amount one expense may have, in euros (inclusive), and the same in cents.
inline constexpr double maximumAmount = 1'000'000.0;
inline constexpr std::int64_t maximumAmountCents = 100'000'000;

// The amount typed into the add-expense form, in whole cents (centsFromAmount of the euro value
// the text reads as), or none when the text is not acceptable. Every "," counts as the decimal
// point; Unicode white space and line breaks around the number are ignored; the rest must be one
// whole number in C strtod syntax (sign, digits, one point, exponent; hexadecimal and inf/nan
// forms parse and are then refused unless finite). Accepted values are finite, greater than 0
// and at most maximumAmount; a tiny one (0.004) is accepted and is 0 cents.
[[nodiscard]] std::optional<std::int64_t> parseAmount(std::string_view text);

// Why a text is not an acceptable amount. The add-expense form only keeps "Save" disabled; a
// form that says why (the budget's) tells these apart.
enum class AmountRefusal : std::uint8_t {
    empty,      // nothing typed
    notANumber, // not one number
    zero,       // 0
    negative,   // below 0
    tooLarge,   // above maximumAmount
};
// The euro value the text reads as, or why it is refused (parseAmount's rules).
[[nodiscard]] std::variant<double, AmountRefusal> readAmount(std::string_view text);

// The euro value of the same text, as typed (12.345 stays 12.345), accepted exactly when
// parseAmount accepts it. Only a record's `amount` field keeps it: everything else uses cents.
[[nodiscard]] std::optional<double> parseEuroAmount(std::string_view text);

} // namespace purslet
