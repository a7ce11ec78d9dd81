/*
 * Turns typed text into whole cents in two steps, readAmount and then centsFromAmount, and gives
 * each refusal its text.
 */
#include "Budgets/BudgetAmount.h"

#include "Support/Cents.h"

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
    // Reached only by a value outside the enumerators listed above.
    return "The amount is not a number.";
}

std::variant<std::int64_t, BudgetAmountError> parseBudgetAmount(std::string_view text) {
    const auto read = readAmount(text);
    if (const auto* refusal = std::get_if<AmountRefusal>(&read))
        return *refusal;
    const auto cents = centsFromAmount(std::get<double>(read));
    // A conversion that gives no result is reported as zero too, so an amount returned below is at
    // least 1 cent.
    if (!cents || *cents <= 0)
        return BudgetAmountError::zero; // a positive amount below half a cent
    return *cents;
}

} // namespace purslet
