#include "Support/Cents.h"

#include <cmath>

namespace purslet {

std::optional<std::int64_t> centsFromAmount(double amount) {
    const double scaled = std::round(amount * 100.0); // std::round: halves away from zero
    if (!std::isfinite(scaled))
        return std::nullopt;
    // -2^63 and 2^63 are exact doubles; every double in [-2^63, 2^63) converts without overflow.
    constexpr double lowest = -9223372036854775808.0;
    constexpr double beyondHighest = 9223372036854775808.0;
    if (scaled < lowest || scaled >= beyondHighest)
        return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

} // namespace purslet
