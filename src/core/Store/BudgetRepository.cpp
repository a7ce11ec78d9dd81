/*
 * Maps budget versions and told warnings between SQLite rows and the plan's types. Reading builds
 * one BudgetRecords from both tables; the writers go the other way, with a missing category stored
 * as NULL and a month as its text. No function here opens a transaction, so the deletes and
 * inserts of one call hold together only inside one the caller has begun.
 */
#include "Store/BudgetRepository.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace purslet::BudgetRepository {

namespace {

std::optional<PersistentID> categoryOf(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    return column.getInt64();
}

void bindCategory(SQLite::Statement& statement, int index, const BudgetKey& key) {
    if (key.category)
        statement.bind(index, static_cast<std::int64_t>(*key.category));
    else
        statement.bind(index);
}

} // namespace

BudgetRecords read(SQLite::Database& database) {
    BudgetRecords records;
    SQLite::Statement versions(database,
                               "SELECT category, firstMonth, amountCents, carryOver FROM budgetVersion");
    while (versions.executeStep()) {
        const auto month = parseMonthText(versions.getColumn(1).getString());
        const int mode = versions.getColumn(3).getInt();
        // The cast to CarryOver below checks nothing, so a row with mode 3 or an unreadable month
        // is dropped here and the rest still load.
        if (!month || mode < 0 || mode > 2)
            continue;
        BudgetVersion version;
        version.key.category = categoryOf(versions.getColumn(0));
        version.firstMonth = *month;
        // NULL leaves the amount unset, which stays distinct from a stored 0.
        if (!versions.getColumn(2).isNull())
            version.amountCents = versions.getColumn(2).getInt64();
        version.carryOver = static_cast<CarryOver>(mode);
        records.plan.set(version);
    }
    SQLite::Statement warnings(database, "SELECT category, month, threshold FROM budgetWarning");
    while (warnings.executeStep()) {
        const auto month = parseMonthText(warnings.getColumn(1).getString());
        if (!month)
            continue;
        records.given.insert({BudgetKey{categoryOf(warnings.getColumn(0))}, *month, warnings.getColumn(2).getInt()});
    }
    return records;
}

void write(SQLite::Database& database, const BudgetVersion& version) {
    // In SQL, NULL = NULL is not true, so a plain comparison would never find the row without a
    // category. With coalesce both sides become 0, and the old row goes before the new one is
    // inserted.
    SQLite::Statement removal(database,
                              "DELETE FROM budgetVersion WHERE coalesce(category, 0) = coalesce(?, 0) "
                              "AND firstMonth = ?");
    bindCategory(removal, 1, version.key);
    removal.bind(2, monthText(version.firstMonth));
    removal.exec();
    SQLite::Statement insert(database, "INSERT INTO budgetVersion (category, firstMonth, amountCents, carryOver) "
                                       "VALUES (?, ?, ?, ?)");
    bindCategory(insert, 1, version.key);
    insert.bind(2, monthText(version.firstMonth));
    if (version.amountCents)
        insert.bind(3, static_cast<std::int64_t>(*version.amountCents));
    else
        insert.bind(3);
    insert.bind(4, static_cast<int>(version.carryOver));
    insert.exec();
}

void write(SQLite::Database& database, const std::vector<GivenBudgetWarning>& given) {
    SQLite::Statement insert(database, "INSERT OR IGNORE INTO budgetWarning (category, month, threshold) "
                                       "VALUES (?, ?, ?)");
    for (const GivenBudgetWarning& warning : given) {
        bindCategory(insert, 1, warning.key);
        insert.bind(2, monthText(warning.month));
        insert.bind(3, warning.threshold);
        insert.exec();
        // An executed statement must be reset before it accepts the next warning's bindings.
        insert.reset();
    }
}

void replace(SQLite::Database& database, const BudgetPlan& plan) {
    // Emptied first, so that stored versions absent from the plan do not survive.
    database.exec("DELETE FROM budgetVersion; DELETE FROM budgetWarning;");
    for (const BudgetVersion& version : plan.versions())
        write(database, version);
}

} // namespace purslet::BudgetRepository
