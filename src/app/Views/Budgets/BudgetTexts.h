#pragma once

#include "Budgets/BudgetFigures.h"
#include "Models/BudgetPlan.h"

#include <cstdint>
#include <string>

// The texts budgets show, in the language in force (interface thread only, like L10n).
namespace purslet::BudgetTexts {

// "No carry-over", "Carry what was left", "Carry what was left and overspent".
[[nodiscard]] std::string carryOverName(CarryOver mode);
// The month's amount with what it took over: "300,00 € + 45,00 € carried" ("− 45,00 €" for an
// overspend taken over), or the amount alone.
[[nodiscard]] std::string amountWithCarried(const BudgetFigures& figures);
// "250.00 € of 300.00 €": spent against what was available.
[[nodiscard]] std::string spentOf(std::int64_t spentCents, std::int64_t availableCents);
// The one line under the month total: today's month "160.00 € left · 12 days · 13.33 € a day"
// (or "40.00 € over"), a past month spent against the budget (and how much over), a future
// month the budget alone.
[[nodiscard]] std::string summaryLine(const BudgetFigures& figures);
// The banner's line: "Food: 82% of this month's budget used".
[[nodiscard]] std::string warningLine(const std::string& budgetName, std::int64_t percent);
// An amount as the amount fields take it back: "300.00" ("300,00" where the comma is typed).
[[nodiscard]] std::string editableAmount(std::int64_t cents);

} // namespace purslet::BudgetTexts
