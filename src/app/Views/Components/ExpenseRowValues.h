#pragma once

#include "Models/Expense.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string_view>

namespace purslet {

// What an expense row shows, derived from the record: the category's emoji (or "📦"), its
// display name (or "Uncategorized" in the interface language), the note on one line (line
// breaks as spaces), the money text of its cents, and the badge colour (the category's colour,
// or #94A3B8 without category). Stored texts are taken as their bounded start (ShownText).
struct ExpenseRowValues {
    // The roles every list of expense rows has, from Qt::UserRole, with the names QML reads
    // ("expenseId", "emoji", "name", "note", "amountText", "badgeColor"); a list model's own
    // roles start at firstOwnRole. The list answers ExpenseIdRole itself; value() the others.
    enum Role : int {
        ExpenseIdRole = Qt::UserRole + 1,
        EmojiRole,
        NameRole,
        NoteRole,
        AmountTextRole,
        BadgeColorRole,
        firstOwnRole,
    };
    [[nodiscard]] static QHash<int, QByteArray> roleNames();
    // Whether `role` is one value() answers.
    [[nodiscard]] static bool isValueRole(int role) { return role >= EmojiRole && role <= BadgeColorRole; }
    [[nodiscard]] QVariant value(int role) const;

    QString emoji;
    QString name;
    QString note;
    QString amountText;
    QColor color;

    [[nodiscard]] static ExpenseRowValues of(const Expense& expense);
    // The same for a row that is not a record yet (a planned occurrence of a recurring rule).
    [[nodiscard]] static ExpenseRowValues of(const CategoryRef& category, std::string_view note, std::int64_t cents);
    // The badge colour rule on its own (ExpenseRow.color).
    [[nodiscard]] static QColor badgeColor(const Expense& expense);
};

} // namespace purslet
