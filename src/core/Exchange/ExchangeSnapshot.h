#pragma once

#include "Exchange/BackupFile.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Support/Calendar.h"
#include "Support/Date.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace purslet {

// The recurring rule (by its id) and the occurrence day an expense came from.
struct ExpenseOrigin {
    std::int64_t rule = 0;
    CalendarDay day;
    bool operator==(const ExpenseOrigin&) const = default;
};
// Where an expense came from, if from a recurring rule (a lookup in the occurrence ledger).
using ExpenseOriginLookup = std::function<std::optional<ExpenseOrigin>(const Expense&)>;

// What an export or a backup writes, as plain values. It is taken on the interface thread from
// the context's records (take()); a worker then writes the files from it (CSVExport::write,
// Backup::makeFile) and never touches the live context, its records or the store's connection.
// Nothing in it refers back to a record, so it can cross threads and outlive the context.
struct ExchangeSnapshot {
    // An expense as the workers need it: unlike the backup's expense, it carries the cents the
    // export writes and its category as an index (one copy of each name, not one per expense).
    struct ExpenseValues {
        double amount = 0;      // the record's euro value (the backup's "amount")
        std::int64_t cents = 0; // Expense::cents (the export's Amount)
        Date date;
        std::string note;
        // Index into categoryNames; none for an expense without a category.
        std::optional<std::uint32_t> category;
        std::optional<Date> createdAt;
    };

    // The categories to back up, in the order given to take(), exactly as the backup holds them.
    std::vector<BackupFile::CategoryDTO> categories;
    // The stored names of the categories the expenses belong to, each once.
    std::vector<std::string> categoryNames;
    // The expenses, in the order given to take().
    std::vector<ExpenseValues> expenses;
    // The budget versions to back up (filled by the caller: see Backup::budgetEntries).
    std::vector<BudgetEntry> budgets;
    // The recurring rules to back up (filled by the caller: see Backup::recurringEntries).
    std::vector<RecurringRuleEntry> recurringRules;
    // The origins of the expenses that came from a rule, by their index in `expenses` (kept
    // apart: most expenses have none).
    std::unordered_map<std::uint32_t, ExpenseOrigin> origins;

    // Copies the records' values. Call it on the interface thread, where the records live.
    [[nodiscard]] static ExchangeSnapshot take(const std::vector<CategoryRef>& categories,
                                               std::span<const ExpenseRef> expenses,
                                               const ExpenseOriginLookup& originOf = {});

    // The stored name of an expense's category, or null when it has none.
    [[nodiscard]] const std::string* categoryName(const ExpenseValues& expense) const {
        return expense.category ? &categoryNames[*expense.category] : nullptr;
    }
};

// Takes a snapshot in pieces, so a large store is copied over several turns of the interface
// thread's event loop instead of in one long stall. The records must not change between the
// pieces (start again when they do); the result equals take() of the same lists.
class ExchangeSnapshotBuilder {
  public:
    // `originOf`, when given, is asked for each expense added (see ExchangeSnapshot::origins).
    ExchangeSnapshotBuilder(const std::vector<CategoryRef>& categories, std::size_t expenseCount,
                            ExpenseOriginLookup originOf = {});
    // Appends these expenses, in order, after those added before.
    void addExpenses(std::span<const ExpenseRef> expenses);
    [[nodiscard]] std::size_t expenseCount() const { return m_snapshot.expenses.size(); }
    [[nodiscard]] ExchangeSnapshot finish() &&;

  private:
    ExchangeSnapshot m_snapshot;
    ExpenseOriginLookup m_originOf;
    std::unordered_map<const Category*, std::uint32_t> m_indexOf;
    const Category* m_last = nullptr;
    std::uint32_t m_lastIndex = 0;
};

} // namespace purslet
