/*
 * Turns an expense, or the loose parts of a planned row, into the finished texts and colour a list
 * row displays. Both ways of building end in the same of(), so a planned row follows the rules of
 * a saved one, and value() then hands the finished fields out by role. The values are a snapshot:
 * a change of language, note or category shows only once they are built again.
 */
#include "Views/Components/ExpenseRowValues.h"

#include "Localization/L10n.h"
#include "Models/Money.h"
#include "Platform/Theme.h"
#include "Support/ColorHex.h"
#include "Views/Components/ShownText.h"

namespace purslet {

namespace {
constexpr const char* uncategorizedColor = "#94A3B8";
constexpr const char* uncategorizedEmoji = "\U0001F4E6";
} // namespace

QHash<int, QByteArray> ExpenseRowValues::roleNames() {
    return {{ExpenseIdRole, "expenseId"}, {EmojiRole, "emoji"},           {NameRole, "name"},
            {NoteRole, "note"},           {AmountTextRole, "amountText"}, {BadgeColorRole, "badgeColor"}};
}

QVariant ExpenseRowValues::value(int role) const {
    switch (role) {
    case EmojiRole:
        return emoji;
    case NameRole:
        return name;
    case NoteRole:
        return note;
    case AmountTextRole:
        return amountText;
    case BadgeColorRole:
        return color;
    // No id is held here, so ExpenseIdRole ends up here as well and yields an invalid QVariant.
    default:
        return {};
    }
}

QColor ExpenseRowValues::badgeColor(const Expense& expense) {
    const CategoryRef& category = expense.category();
    return Theme::toQColor(
        Color::fromHex(category ? std::string_view(category->colorHex()) : uncategorizedColor));
}

ExpenseRowValues ExpenseRowValues::of(const Expense& expense) {
    return of(expense.category(), expense.note(), expense.cents());
}

ExpenseRowValues ExpenseRowValues::of(const CategoryRef& category, std::string_view note, std::int64_t cents) {
    ExpenseRowValues values;
    values.emoji = category ? ShownText::prefix(category->emoji()) : QString::fromUtf8(uncategorizedEmoji);
    values.name = category ? ShownText::prefix(category->displayName())
                           : QString::fromStdString(L10n::t("Uncategorized"));
    values.note = ShownText::singleLine(note);
    // Formatted once here, so repeated reads by a view only copy a finished string.
    values.amountText = QString::fromStdString(Money::display(cents));
    values.color = Theme::toQColor(
        Color::fromHex(category ? std::string_view(category->colorHex()) : uncategorizedColor));
    return values;
}

} // namespace purslet
