// Amounts typed into the add-expense form: any text gives none, or whole cents in
// [0, maximumAmountCents] together with a finite euro value in (0, maximumAmount] that reads as
// the same cents; the two readings accept exactly the same texts.
#include "Support/AmountParser.h"
#include "Support/Cents.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cents = purslet::parseAmount(text);
    const auto euros = purslet::parseEuroAmount(text);
    if (cents.has_value() != euros.has_value())
        std::abort();
    if (!cents)
        return 0;
    if (*cents < 0 || *cents > purslet::maximumAmountCents)
        std::abort();
    if (!std::isfinite(*euros) || !(*euros > 0.0) || *euros > purslet::maximumAmount)
        std::abort();
    if (purslet::centsFromAmount(*euros) != cents)
        std::abort();
    return 0;
}
