#pragma once

#include "Models/Expense.h"

#include <QColor>
#include <QString>

namespace purslet {

// What an expense row shows, derived from the record: the category's emoji (or "📦"), its
// display name (or "Uncategorized" in the interface language), the note on one line (line
// breaks as spaces), the money text of its cents, and the badge colour (the category's colour,
// or #94A3B8 without category). Stored texts are taken as their bounded start (ShownText).
struct ExpenseRowValues {
    QString emoji;
    QString name;
    QString note;
    QString amountText;
    QColor color;

    [[nodiscard]] static ExpenseRowValues of(const Expense& expense);
    // The badge colour rule on its own (ExpenseRow.color).
    [[nodiscard]] static QColor badgeColor(const Expense& expense);
};

} // namespace purslet
