#include "Budgets/BudgetAmount.h"

#include "Models/Expense.h"
#include "Support/AmountParser.h"
#include "Support/TextTrimming.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace purslet {

const char* budgetAmountErrorText(BudgetAmountError error) {
    switch (error) {
    case BudgetAmountError::empty:
        return "Enter an amount.";
    case BudgetAmountError::notANumber:
        return "The amount is not a number.";
    case BudgetAmountError::zero:
        return "The amount must be more than zero.";
    case BudgetAmountError::negative:
        return "The amount cannot be negative.";
    case BudgetAmountError::tooLarge:
        return "The amount cannot be more than 1,000,000.";
    }
    return "The amount is not a number.";
}

std::variant<std::int64_t, BudgetAmountError> parseBudgetAmount(std::string_view text) {
    if (const auto cents = parseAmount(text)) {
        if (*cents > 0)
            return *cents;
        return BudgetAmountError::zero; // a positive amount below half a cent
    }
    // Refused: say why, reading the text the way the form's parser does.
    std::string normalized(text);
    for (char& ch : normalized)
        if (ch == ',')
            ch = '.';
    const std::string number = trimmedWhitespaceAndNewlines(normalized);
    if (number.empty())
        return BudgetAmountError::empty;
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (cLocale == locale_t(nullptr))
        return BudgetAmountError::notANumber;
    char* end = nullptr;
    const double value = strtod_l(number.c_str(), &end, cLocale);
    if (end != number.c_str() + number.size() || std::isnan(value))
        return BudgetAmountError::notANumber;
    if (value == 0.0)
        return BudgetAmountError::zero;
    if (value < 0.0)
        return BudgetAmountError::negative;
    return BudgetAmountError::tooLarge;
}

} // namespace purslet
