/*
 * Builds the budget texts the interface shows from figures in cents. Sentences come from the
 * translation table and amounts from Money::display, while signs and separators between the parts
 * are added here. The summary line chooses its wording by whether the month is past, current or
 * future. The text for an input field is put together digit by digit instead.
 */
#include "Views/Budgets/BudgetTexts.h"

#include "Localization/L10n.h"
#include "Localization/PluralText.h"
#include "Models/Money.h"

#include <algorithm>
#include <cstdlib>

namespace purslet::BudgetTexts {

namespace {
// t(key) with its two "%@" replaced by first and second, in that order.
std::string format2(std::string_view key, const std::string& first, const std::string& second) {
    std::string text = L10n::t(key);
    std::size_t at = text.find("%@");
    if (at == std::string::npos)
        return text;
    text.replace(at, 2, first);
    // The search resumes behind the inserted text, so a budget name that itself contains "%@" is
    // not taken for the second slot.
    at = text.find("%@", at + first.size());
    if (at != std::string::npos)
        text.replace(at, 2, second);
    return text;
}
} // namespace

std::string carryOverName(CarryOver mode) {
    switch (mode) {
    case CarryOver::none:
        return L10n::t("No carry-over");
    case CarryOver::left:
        return L10n::t("Carry what was left");
    case CarryOver::leftAndOverspent:
        return L10n::t("Carry what was left and overspent");
    }
    return L10n::t("No carry-over");
}

std::string amountWithCarried(const BudgetFigures& figures) {
    const std::string amount = Money::display(figures.amountCents);
    if (figures.carriedCents == 0)
        return amount;
    // The sign goes between the two amounts, so neither shows a minus of its own.
    const std::int64_t carried = figures.carriedCents == INT64_MIN ? INT64_MAX : std::llabs(figures.carriedCents);
    // INT64_MIN has no positive counterpart, so it is shown as INT64_MAX. An amount of 30000 with
    // -4500 carried reads as 300.00, a minus sign, then 45.00 carried.
    return amount + (figures.carriedCents > 0 ? " + " : " \u2212 ") +
           L10n::format("%@ carried", Money::display(carried));
}

std::string spentOf(std::int64_t spentCents, std::int64_t availableCents) {
    return format2("%@ of %@", Money::display(spentCents), Money::display(availableCents));
}

std::string summaryLine(const BudgetFigures& figures) {
    switch (figures.timing) {
    case MonthTiming::future:
        return L10n::format("Budget: %@", amountWithCarried(figures));
    case MonthTiming::past: {
        std::string line = spentOf(figures.spentCents, figures.availableCents());
        if (figures.over())
            line += " \u00b7 " + L10n::format("%@ over", Money::display(figures.overCents()));
        return line;
    }
    case MonthTiming::current:
        break;
    }
    // An overspent current month shows only the excess; days left and a daily amount appear only
    // while the budget holds.
    if (figures.over())
        return L10n::format("%@ over", Money::display(figures.overCents()));
    return L10n::format("%@ left", Money::display(figures.leftCents)) + " \u00b7 " +
           L10n::formatPlural("%lld days", figures.daysLeft) + " \u00b7 " +
           L10n::format("%@ a day", Money::display(figures.perDayCents));
}

std::string warningLine(const std::string& budgetName, std::int64_t percent) {
    // The share goes in as text: a literal percent sign has no place in a table's key.
    return format2("%@: %@ of this month's budget used", budgetName, std::to_string(percent) + "%");
}

std::string editableAmount(std::int64_t cents) {
    const bool negative = cents < 0;
    // Negating in unsigned arithmetic wraps instead of overflowing, so even INT64_MIN gets its
    // right magnitude.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    std::string text = std::to_string(magnitude / 100);
    const unsigned rest = static_cast<unsigned>(magnitude % 100);
    // The placeholder ("0.00" in the interface language) shows the separator users type.
    const std::string placeholder = L10n::t("0.00");
    const auto separator = placeholder.find_first_not_of('0');
    // The first character that is not a zero is the separator: "0,00" gives a comma. Anything
    // else, or a placeholder of zeros alone, gives a point.
    text += separator != std::string::npos && placeholder[separator] == ',' ? ',' : '.';
    // Writing both digits separately keeps the leading zero: 1205 becomes 12.05, not 12.5.
    text += char('0' + rest / 10);
    text += char('0' + rest % 10);
    // The sign goes on last because the whole part can be 0: -50 becomes -0.50.
    return negative ? "-" + text : text;
}

} // namespace purslet::BudgetTexts
