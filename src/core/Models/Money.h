#pragma once

#include <concepts>
#include <cstdint>
#include <string>

namespace purslet::Money {

// "12.50 €" / "12,50 €" for 1250 cents: the locale of L10n::effectiveCode, exactly two
// decimals (the cents as they are: no rounding, whatever the size), no grouping, then a space
// and the euro sign. Formatters are cached per thread; the language comes from L10n, so texts
// are made on the interface thread.
[[nodiscard]] std::string display(std::int64_t cents);
// Amounts are shown from cents: a euro double would silently convert to a count of cents.
template <std::floating_point Euros> std::string display(Euros) = delete;

// a + b, held at the int64 limits instead of overflowing (sums of hostile stores).
[[nodiscard]] std::int64_t addCents(std::int64_t a, std::int64_t b);

} // namespace purslet::Money
