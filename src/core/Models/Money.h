#pragma once

#include <cstdint>
#include <string>

namespace purslet::Money {

// "12.50 €" / "12,50 €": the locale of L10n::effectiveCode, exactly two decimals, no grouping,
// then a space and the euro sign. Callers pass cents / 100.0. Formatters are cached per
// thread; the language comes from L10n, so texts are made on the interface thread.
[[nodiscard]] std::string display(double value);

// a + b, held at the int64 limits instead of overflowing (sums of hostile stores).
[[nodiscard]] std::int64_t addCents(std::int64_t a, std::int64_t b);

} // namespace purslet::Money
