#include "Import/ImportHistory.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace purslet::ImportHistory {

namespace {

// Every (table, column) outside the import's own tables that refers to category(id), by a
// foreign key or by a column named "category" (budgets name categories by id without a
// reference): the tables of other record types (rules, budgets) are found, not named.
std::vector<std::pair<std::string, std::string>> categoryReferences(SQLite::Database& db) {
    std::vector<std::pair<std::string, std::string>> result;
    std::vector<std::string> tables;
    SQLite::Statement list(db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (list.executeStep())
        tables.push_back(list.getColumn(0).getString());
    for (const std::string& table : tables) {
        if (table == "import_category" || table == "expense")
            continue;
        SQLite::Statement keys(db, "SELECT \"table\", \"from\" FROM pragma_foreign_key_list(?)");
        keys.bind(1, table);
        while (keys.executeStep())
            if (keys.getColumn(0).getString() == "category")
                result.emplace_back(table, keys.getColumn(1).getString());
        SQLite::Statement columns(db, "SELECT name FROM pragma_table_info(?) WHERE name = 'category'");
        columns.bind(1, table);
        if (columns.executeStep()) {
            const std::pair<std::string, std::string> named(table, "category");
            if (std::find(result.begin(), result.end(), named) == result.end())
                result.push_back(named);
        }
    }
    return result;
}

// SQL identifiers come from the schema itself, quoted; values are always bound.
std::string quoted(const std::string& identifier) {
    std::string out = "\"";
    for (const char c : identifier) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace

namespace {

// The import's own row, with the bounds of its `count` expenses' ids; returns its id.
std::int64_t insertImportRow(SQLite::Database& db, Date importedAt, PersistentID first, PersistentID last,
                             std::size_t count) {
    SQLite::Statement row(db, "INSERT INTO import (importedAt, expenseCount, firstExpense, lastExpense) "
                              "VALUES (?, ?, ?, ?)");
    row.bind(1, importedAt.seconds);
    row.bind(2, static_cast<std::int64_t>(count));
    if (count == 0) {
        row.bind(3);
        row.bind(4);
    } else {
        row.bind(3, static_cast<std::int64_t>(first));
        row.bind(4, static_cast<std::int64_t>(last));
    }
    row.exec();
    return db.getLastInsertRowid();
}

std::int64_t insertImportRow(SQLite::Database& db, Date importedAt, const std::vector<PersistentID>& expenses) {
    if (expenses.empty())
        return insertImportRow(db, importedAt, 0, 0, 0);
    const auto [first, last] = std::minmax_element(expenses.begin(), expenses.end());
    return insertImportRow(db, importedAt, *first, *last, expenses.size());
}

// An append's expenses have consecutive identities from the first.
std::int64_t insertImportRow(SQLite::Database& db, Date importedAt, PersistentID first, std::size_t count) {
    return insertImportRow(db, importedAt, first, first + static_cast<PersistentID>(count) - 1, count);
}

void linkCategories(SQLite::Database& db, std::int64_t import, const std::vector<PersistentID>& categories) {
    SQLite::Statement made(db, "INSERT INTO import_category (category, import) VALUES (?, ?)");
    for (const PersistentID c : categories) {
        made.bind(1, static_cast<std::int64_t>(c));
        made.bind(2, import);
        made.exec();
        made.reset();
    }
}

std::vector<PersistentID> idsOf(const auto& records) {
    std::vector<PersistentID> ids;
    ids.reserve(records.size());
    for (const auto& r : records)
        ids.push_back(r->persistentModelID());
    return ids;
}

} // namespace

StoreWrite recordImport(Date importedAt, const ImportedRecords& records) {
    return [importedAt, expenses = idsOf(records.expenses), categories = idsOf(records.categories)](SQLite::Database& db) {
        const std::int64_t id = insertImportRow(db, importedAt, expenses);
        // The rows were written by the save without their import: each run of consecutive ids
        // is named by one statement.
        SQLite::Statement name(db, "UPDATE expense SET import = ?1 WHERE id BETWEEN ?2 AND ?3");
        for (std::size_t i = 0; i < expenses.size();) {
            std::size_t end = i + 1;
            while (end < expenses.size() && expenses[end] == expenses[end - 1] + 1)
                ++end;
            name.bind(1, id);
            name.bind(2, static_cast<std::int64_t>(expenses[i]));
            name.bind(3, static_cast<std::int64_t>(expenses[end - 1]));
            name.exec();
            name.reset();
            i = end;
        }
        linkCategories(db, id, categories);
    };
}

void saveImport(ModelContext& context, const ImportedRecords& records, Date importedAt) {
    // The links name the records' ids, which inserting them gives: the write is made at the save.
    saveImportRecords(context, records,
                      [&records, importedAt](SQLite::Database& db) { recordImport(importedAt, records)(db); });
}

std::optional<AppendJob> beginAppend(ModelContext& context, ImportedRecords records, Date importedAt) {
    if (context.hasChanges())
        return std::nullopt; // the append would leave them unsaved behind the lease
    // The expenses get their identities on the worker: a million are not walked on this thread.
    auto started = StoreAppend::begin(context, records.categories, records.expenses.size());
    if (!started)
        return std::nullopt;
    return AppendJob{std::move(started->plan), std::move(started->lease), std::move(records), importedAt};
}

StoreAppend::Written writeAppend(AppendJob job, const std::function<void(std::size_t)>& progress) {
    // The identities were given by beginAppend: the import's rows can be made here, off the
    // context's thread. Its row comes first, so each expense is written naming it.
    auto id = std::make_shared<std::int64_t>(0);
    const ImportWrite import = [id, importedAt = job.importedAt, &plan = job.plan](SQLite::Database& db) {
        *id = insertImportRow(db, importedAt, plan.firstExpense, plan.expenseCount);
        return *id;
    };
    // New categories are linked once they are written.
    const StoreWrite links = [id, categories = idsOf(job.records.categories)](SQLite::Database& db) {
        linkCategories(db, *id, categories);
    };
    return StoreAppend::write(job.plan, std::move(job.lease), std::move(job.records.categories),
                              std::move(job.records.expenses), progress, links, import);
}

std::optional<std::int64_t> importOf(ModelContext& context, const Expense& expense) {
    std::optional<std::int64_t> result;
    if (expense.persistentModelID() <= 0)
        return result;
    context.read([&](SQLite::Database& db) {
        SQLite::Statement row(db, "SELECT import FROM expense WHERE id = ?");
        row.bind(1, static_cast<std::int64_t>(expense.persistentModelID()));
        if (row.executeStep() && !row.getColumn(0).isNull())
            result = row.getColumn(0).getInt64();
    });
    return result;
}

StoreWrite rejoin(std::int64_t import, const ExpenseRef& expense) {
    // The identity is read when the save runs: the expense has it once inserted.
    return [import, expense](SQLite::Database& db) {
        const auto id = static_cast<std::int64_t>(expense->persistentModelID());
        SQLite::Statement bounds(db, "UPDATE import SET firstExpense = min(firstExpense, ?2),"
                                     " lastExpense = max(lastExpense, ?2)"
                                     " WHERE id = ?1 AND firstExpense IS NOT NULL");
        bounds.bind(1, import);
        bounds.bind(2, id);
        if (bounds.exec() == 0)
            return; // undone since, or never held an expense
        SQLite::Statement name(db, "UPDATE expense SET import = ?1 WHERE id = ?2");
        name.bind(1, import);
        name.bind(2, id);
        name.exec();
    };
}

std::optional<LastImport> lastImport(ModelContext& context) {
    std::optional<LastImport> result;
    context.read([&result](SQLite::Database& db) {
        SQLite::Statement last(db, "SELECT id, importedAt, expenseCount, firstExpense, lastExpense FROM import "
                                   "ORDER BY id DESC LIMIT 1");
        if (!last.executeStep() || last.getColumn(3).isNull())
            return;
        LastImport found{last.getColumn(0).getInt64(), Date(last.getColumn(1).getDouble()),
                         last.getColumn(2).getInt64()};
        SQLite::Statement any(db, "SELECT 1 FROM expense WHERE id BETWEEN ?1 AND ?2 AND import = ?3 LIMIT 1");
        any.bind(1, last.getColumn(3).getInt64());
        any.bind(2, last.getColumn(4).getInt64());
        any.bind(3, found.id);
        if (any.executeStep())
            result = found;
    });
    return result;
}

UndoPlan planUndo(ModelContext& context, std::int64_t importId) {
    UndoPlan plan;
    plan.importId = importId;
    std::unordered_set<PersistentID> expenseIds;
    std::vector<PersistentID> categoryIds;
    std::unordered_set<PersistentID> usedElsewhere;
    context.read([&](SQLite::Database& db) {
        // Its expenses lie within its bounds; an id there that names no import, or another one,
        // is an expense of the user's (an id given again after one of the import's was deleted).
        SQLite::Statement e(db, "SELECT e.id FROM import AS i JOIN expense AS e"
                                " ON e.id BETWEEN i.firstExpense AND i.lastExpense AND e.import = i.id"
                                " WHERE i.id = ?");
        e.bind(1, importId);
        while (e.executeStep())
            expenseIds.insert(e.getColumn(0).getInt64());
        SQLite::Statement c(db, "SELECT category FROM import_category WHERE import = ?");
        c.bind(1, importId);
        while (c.executeStep())
            categoryIds.push_back(c.getColumn(0).getInt64());
        if (categoryIds.empty())
            return;
        for (const auto& [table, column] : categoryReferences(db)) {
            SQLite::Statement uses(db, "SELECT 1 FROM " + quoted(table) + " WHERE " + quoted(column) + " = ? LIMIT 1");
            for (const PersistentID id : categoryIds) {
                uses.bind(1, static_cast<std::int64_t>(id));
                if (uses.executeStep())
                    usedElsewhere.insert(id);
                uses.reset();
            }
        }
    });
    if (!expenseIds.empty()) {
        for (const auto& e : context.expenses())
            if (expenseIds.count(e->persistentModelID()))
                plan.expenses.push_back(e);
    }
    // A created category stays when an expense outside the import (or another table) uses it.
    std::unordered_map<const Category*, std::size_t> removedPerCategory;
    for (const auto& e : plan.expenses)
        if (e->category())
            ++removedPerCategory[e->category().get()];
    for (const auto& c : context.categories()) {
        const PersistentID id = c->persistentModelID();
        if (std::find(categoryIds.begin(), categoryIds.end(), id) == categoryIds.end() || usedElsewhere.count(id))
            continue;
        const auto removed = removedPerCategory.find(c.get());
        if (c->expenseCount() == (removed == removedPerCategory.end() ? 0 : removed->second))
            plan.categories.push_back(c);
    }
    return plan;
}

void undo(ModelContext& context, const UndoPlan& plan) {
    {
        ModelContext::Batch batch(context);
        for (const auto& e : plan.expenses)
            context.remove(e);
        for (const auto& c : plan.categories)
            context.remove(c);
    }
    const std::int64_t id = plan.importId;
    try {
        context.save([id](SQLite::Database& db) {
            SQLite::Statement forget(db, "DELETE FROM import WHERE id = ?");
            forget.bind(1, id);
            forget.exec();
        });
    } catch (...) {
        context.rollback();
        throw;
    }
}

} // namespace purslet::ImportHistory
