#include "Exchange/StoreBackup.h"

#include "Recurrence/OccurrenceLedger.h"
#include "Store/StoreError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace purslet {

namespace {

// SQLite's failure as the store's error, so the user is told its cause in words.
[[noreturn]] void throwStoreError(const SQLite::Exception& failure, SQLite::Database* connection) {
    const int systemError = connection ? sqlite3_system_errno(connection->getHandle()) : 0;
    const StoreError::Cause cause = StoreError::causeOf(failure.getExtendedErrorCode(), systemError);
    throw StoreError(cause == StoreError::Cause::damaged ? StoreError::Kind::notADatabase
                                                         : StoreError::Kind::openFailed,
                     cause, failure.what());
}

} // namespace

StoreBackup::StoreBackup(StoreBackup&&) noexcept = default;
StoreBackup& StoreBackup::operator=(StoreBackup&&) noexcept = default;
StoreBackup::~StoreBackup() = default;

StoreBackup StoreBackup::take(const std::filesystem::path& file, ExchangeSnapshot values,
                              const std::vector<CategoryRef>& categories, const OccurrenceLedger* ledger) {
    StoreBackup backup;
    backup.m_values = std::move(values);
    backup.m_values.expenses.clear();
    backup.m_values.origins.clear();
    backup.m_values.categoryNames.clear();
    for (const CategoryRef& category : categories) {
        backup.m_categoryOf.emplace_back(category->persistentModelID(),
                                         static_cast<std::uint32_t>(backup.m_values.categoryNames.size()));
        backup.m_values.categoryNames.push_back(category->name());
    }
    std::sort(backup.m_categoryOf.begin(), backup.m_categoryOf.end());
    if (ledger) {
        for (const LedgerEntry& entry : ledger->all()) {
            if (entry.expense)
                backup.m_originOf.emplace_back(*entry.expense, ExpenseOrigin{entry.rule, entry.day});
        }
        // One origin per expense, the first as the ledger lists them.
        std::stable_sort(backup.m_originOf.begin(), backup.m_originOf.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // Opening costs a read of the file's header; the schema is read by the first statement. The
    // snapshot is fixed by that first read inside the transaction, on this thread, so nothing
    // saved after take() returns is in the backup.
    try {
        backup.m_connection =
            std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        backup.m_connection->setBusyTimeout(2000);
        backup.m_connection->exec("BEGIN");
        SQLite::Statement any(*backup.m_connection, "SELECT EXISTS (SELECT 1 FROM expense)");
        any.executeStep();
        backup.m_hasExpenses = any.getColumn(0).getInt() != 0;
    } catch (const SQLite::Exception& failure) {
        throwStoreError(failure, backup.m_connection.get());
    }
    return backup;
}

void StoreBackup::forEachExpense(const std::function<bool(const Row&)>& visit) const {
    // Through the date index, newest first; equal dates by id, as the context lists them. SQLite
    // sorts only each run of equal dates for the second key, so nothing of the size of the
    // store is held while reading.
    SQLite::Statement query(*m_connection, std::string(kSelectExpenses) + " ORDER BY date DESC, id");
    struct Stop {};
    try {
        readExpenseRows(query, [&](const StoredExpense& stored) {
            const std::string* category = nullptr;
            if (stored.category != 0) {
                const auto found =
                    std::lower_bound(m_categoryOf.begin(), m_categoryOf.end(), stored.category,
                                     [](const auto& entry, PersistentID id) { return entry.first < id; });
                // A dangling reference (foreign keys were off) reads as uncategorised, as at load.
                if (found != m_categoryOf.end() && found->first == stored.category)
                    category = &m_values.categoryNames[found->second];
            }
            const ExpenseOrigin* origin = nullptr;
            if (!m_originOf.empty()) {
                const auto found =
                    std::lower_bound(m_originOf.begin(), m_originOf.end(), stored.id,
                                     [](const auto& entry, PersistentID id) { return entry.first < id; });
                if (found != m_originOf.end() && found->first == stored.id)
                    origin = &found->second;
            }
            if (!visit(Row{stored, category, origin}))
                throw Stop{};
        });
    } catch (const Stop&) {
        // The caller has what it looked for.
    } catch (const SQLite::Exception& failure) {
        throwStoreError(failure, m_connection.get());
    }
}

} // namespace purslet
