#pragma once

#include "Support/AmountParser.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace purslet {

// Why a typed budget amount is refused: why the add-expense form would refuse it (zero also
// for a positive amount below half a cent).
using BudgetAmountError = AmountRefusal;

// The interface text (an English key for L10n::t) saying why.
[[nodiscard]] const char* budgetAmountErrorText(BudgetAmountError error);

// A monthly amount typed as in the add-expense form (comma or point, white space around),
// in whole cents, or why it is refused.
[[nodiscard]] std::variant<std::int64_t, BudgetAmountError> parseBudgetAmount(std::string_view text);

} // namespace purslet
