#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace purslet {

// Why a typed budget amount is refused.
enum class BudgetAmountError : std::uint8_t {
    empty,       // nothing typed
    notANumber,  // not one number
    zero,        // 0
    negative,    // below 0
    tooLarge,    // above the largest amount an expense may have
};

// The interface text (an English key for L10n::t) saying why.
[[nodiscard]] const char* budgetAmountErrorText(BudgetAmountError error);

// A monthly amount typed as in the add-expense form (comma or point, white space around),
// in whole cents, or why it is refused.
[[nodiscard]] std::variant<std::int64_t, BudgetAmountError> parseBudgetAmount(std::string_view text);

} // namespace purslet
