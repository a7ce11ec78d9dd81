#pragma once

#include "Models/Category.h"
#include "Models/Expense.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace purslet {

// Every expense column, in the order readExpenseRows reads them; conditions are appended.
inline constexpr std::string_view kSelectExpenses =
    "SELECT id, amount, amountCents, date, note, createdAt, category FROM expense";

// One expense row as stored, while its statement stands on it (the note points into SQLite's
// row: valid until the next step).
struct StoredExpense {
    PersistentID id = 0;
    double amount = 0;
    std::optional<std::int64_t> amountCents; // absent in rows written before it existed
    double date = 0;
    std::string_view note;
    double createdAt = 0;
    PersistentID category = 0; // 0: none (or NULL)

    // The one way from a stored row to a record: a new record with the row's values and
    // identity, in no context yet (any thread may make it). With `fillCents`, a row without
    // amountCents gets the cents of its amount, as the start-up migration gives them.
    [[nodiscard]] ExpenseRef record(bool fillCents = false) const;
};

// Steps `query` (kSelectExpenses with its conditions, bound) to its end and calls
// visit(const StoredExpense&) for each row. Throws SQLite::Exception.
//
// Each column object is made once for the statement's life (SQLiteCpp's getColumn() copies a
// shared pointer to the statement each time): this loop runs once per record at every launch.
template <class Visit> void readExpenseRows(SQLite::Statement& query, Visit&& visit) {
    if (!query.executeStep())
        return;
    const SQLite::Column id = query.getColumn(0);
    const SQLite::Column amount = query.getColumn(1);
    const SQLite::Column amountCents = query.getColumn(2);
    const SQLite::Column date = query.getColumn(3);
    const SQLite::Column note = query.getColumn(4);
    const SQLite::Column createdAt = query.getColumn(5);
    const SQLite::Column category = query.getColumn(6);
    StoredExpense stored;
    do {
        stored.id = static_cast<PersistentID>(id.getInt64());
        stored.amount = amount.getDouble();
        stored.amountCents =
            amountCents.isNull() ? std::nullopt : std::optional<std::int64_t>(amountCents.getInt64());
        stored.date = date.getDouble();
        const char* text = note.getText(nullptr);
        stored.note = text ? std::string_view(text, static_cast<std::size_t>(note.getBytes())) : std::string_view();
        stored.createdAt = createdAt.getDouble();
        stored.category = static_cast<PersistentID>(category.getInt64());
        visit(static_cast<const StoredExpense&>(stored));
    } while (query.executeStep());
}

} // namespace purslet
