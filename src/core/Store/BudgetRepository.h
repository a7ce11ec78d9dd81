#pragma once

#include "Models/BudgetPlan.h"

#include <set>
#include <vector>

namespace SQLite {
class Database;
}

namespace purslet {

// What the store keeps of budgets: every version, and the warnings told.
struct BudgetRecords {
    BudgetPlan plan;
    std::set<GivenBudgetWarning> given;
};

// The budget tables, read and written on the store's connection: reads through
// ModelContext::read, writes as a save's StoreWrite (the same transaction as the save).
namespace BudgetRepository {

// Every stored version and told warning. Rows the tables' checks would not let in (a foreign
// month text) are skipped.
[[nodiscard]] BudgetRecords read(SQLite::Database& database);
// Writes a version, replacing the one of the same budget and first month.
void write(SQLite::Database& database, const BudgetVersion& version);
// Records warnings as told (those told already stay as they are).
void write(SQLite::Database& database, const std::vector<GivenBudgetWarning>& given);
// Replaces the whole content with these versions, and forgets every warning told (a restore:
// the categories they named are gone).
void replace(SQLite::Database& database, const BudgetPlan& plan);

} // namespace BudgetRepository
} // namespace purslet
