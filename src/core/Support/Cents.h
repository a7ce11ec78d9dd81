#pragma once

#include <cstdint>
#include <optional>

namespace purslet {

// Whole cents of a euro amount: amount x 100 in double precision, rounded to the nearest
// integer with halves away from zero (0.125 -> 13, -0.125 -> -13). Absent when the result is
// not finite or does not fit a signed 64-bit integer. The one rule from a euro double to cents:
// the record, the typed amount, the migrations and the backup all read amounts through it.
[[nodiscard]] std::optional<std::int64_t> centsFromAmount(double amount);

} // namespace purslet
