#pragma once

#include "Exchange/ExchangeSnapshot.h"
#include "Models/Category.h"
#include "Store/StoredExpense.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
}

namespace purslet {

class OccurrenceLedger;

// A backup's data read from the store file itself instead of copied from every record: a
// million expenses would cost a worker a hundred megabytes as an ExchangeSnapshot, and this
// costs it SQLite's page cache. The few values besides the expenses (categories, budgets, rules,
// where each expense came from) are taken as values on the interface thread; the expenses are
// read on a connection of its own, inside a read transaction begun by take(), so they are the
// store as it was then whatever is saved meanwhile (WAL keeps that snapshot for the reader).
//
// The file holds what the context holds only when nothing is left unsaved: take() is for a
// context without changes (ModelContext::hasChanges). Once taken, the object may go to one
// other thread; it touches no record and not the store's main connection.
class StoreBackup {
  public:
    // `values`: the categories, budgets and rules to back up, as for a snapshot (its expenses
    // are ignored); `categories` the context's, naming each expense's category by its id;
    // `ledger` (or null) where expenses came from. Throws StoreError when the file cannot be
    // opened or read.
    [[nodiscard]] static StoreBackup take(const std::filesystem::path& file, ExchangeSnapshot values,
                                          const std::vector<CategoryRef>& categories,
                                          const OccurrenceLedger* ledger);
    StoreBackup(StoreBackup&&) noexcept;
    StoreBackup& operator=(StoreBackup&&) noexcept;
    ~StoreBackup();

    // Categories, budgets and rules; its expense list is empty (see forEachExpense).
    [[nodiscard]] const ExchangeSnapshot& values() const { return m_values; }
    [[nodiscard]] bool hasExpenses() const { return m_hasExpenses; }

    // One stored expense as a backup needs it; `category` null for none, `origin` null for an
    // expense that came from no rule. Valid during the call only.
    struct Row {
        const StoredExpense& stored;
        const std::string* category;
        const ExpenseOrigin* origin;
    };
    // Calls visit(row) for every expense in the order the context lists them (newest first,
    // equal dates by identity), until visit returns false. Throws StoreError
    // when the file cannot be read, and what visit throws.
    void forEachExpense(const std::function<bool(const Row&)>& visit) const;

  private:
    StoreBackup() = default;

    ExchangeSnapshot m_values;
    std::vector<std::pair<PersistentID, std::uint32_t>> m_categoryOf; // id -> categoryNames index
    std::vector<std::pair<PersistentID, ExpenseOrigin>> m_originOf;   // by expense id
    std::unique_ptr<SQLite::Database> m_connection;
    bool m_hasExpenses = false;
};

} // namespace purslet
