// Amounts typed into the add-expense form: any text gives none or a finite amount in (0, 1000000].
#include "Models/Expense.h"
#include "Support/AmountParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto amount = purslet::parseAmount(std::string_view(reinterpret_cast<const char*>(data), size));
    if (amount) {
        if (!std::isfinite(*amount) || !(*amount > 0.0) || *amount > purslet::maximumAmount)
            std::abort();
        // Every accepted amount has whole cents.
        if (!purslet::centsFromAmount(*amount))
            std::abort();
    }
    return 0;
}
