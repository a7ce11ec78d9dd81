// Stores written before an imported expense named its import in its own row (a link table held
// that) open with their imports whole: the same latest import offered, the same expenses removed
// by undoing it; a kill during that change leaves the store as it was or changed whole.
#include "KilledOpen.h"
#include "PreviousImportSchema.h"
#include "Import/ImportHistory.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreDatabase.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace purslet {
namespace {

namespace fs = std::filesystem;

class ImportMigrationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("purslet-import-migration-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

// A store as the previous version left it: `expenses` expenses (ids from 1) in one category,
// then the imports' rows and links written as that version wrote them (`links`: expense id and
// import id), and the store's schema taken back to that version's.
void makePreviousVersionStore(const fs::path& file, std::size_t expenses,
                              const std::vector<std::pair<std::int64_t, std::int64_t>>& links,
                              const std::string& importRows) {
    {
        auto container = ModelContainer::open(file);
        ModelContext& context = container->mainContext();
        auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(0), std::nullopt);
        context.insert(food);
        for (std::size_t i = 0; i < expenses; ++i)
            context.insert(makeExpense(1.0 + double(i), Date(1.7e9 + double(i) * 60), "row " + std::to_string(i + 1),
                                       food, Date(1.7e9)));
        context.save();
    }
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    restorePreviousImportSchema(db);
    db.exec("INSERT INTO import (id, importedAt, expenseCount) VALUES " + importRows);
    SQLite::Statement link(db, "INSERT INTO import_expense (expense, import) VALUES (?, ?)");
    for (const auto& [expense, import] : links) {
        link.bind(1, expense);
        link.bind(2, import);
        link.exec();
        link.reset();
    }
    db.exec("PRAGMA user_version = 5");
    db.exec("COMMIT");
}

std::set<PersistentID> idsOf(const std::vector<ExpenseRef>& expenses) {
    std::set<PersistentID> ids;
    for (const auto& e : expenses)
        ids.insert(e->persistentModelID());
    return ids;
}

int schemaVersionOf(const fs::path& file) {
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA user_version").getInt();
}

TEST_F(ImportMigrationTest, AnOlderStoreKeepsItsImportsAndWhatUndoingThemRemoves) {
    const fs::path file = m_folder / "purslet.sqlite";
    // Import 1 made expenses 1 to 3 and 2 was deleted since; the user's own expense 4 came after,
    // and 2 is the user's too now (an id given again). Import 2 made 5 and 6, and its category.
    makePreviousVersionStore(file, 6, {{1, 1}, {3, 1}, {5, 2}, {6, 2}}, "(1, 1.7e9, 3), (2, 1.8e9, 2)");
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO import_category (category, import) SELECT id, 2 FROM category WHERE name = 'Food'");
    }

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto container = ModelContainer::open(file); // the second opening checks the new schema whole
        ModelContext& context = container->mainContext();
        EXPECT_EQ(context.expenses().size(), 6u);
        const auto last = ImportHistory::lastImport(context);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->id, 2);
        EXPECT_EQ(last->expenseCount, 2);
        EXPECT_EQ(last->importedAt, Date(1.8e9));
        EXPECT_EQ(idsOf(ImportHistory::planUndo(context, 2).expenses), (std::set<PersistentID>{5, 6}));
        EXPECT_EQ(idsOf(ImportHistory::planUndo(context, 1).expenses), (std::set<PersistentID>{1, 3}));
    }
    EXPECT_EQ(schemaVersionOf(file), StoreDatabase::schemaVersion);
    {
        SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
        EXPECT_EQ(db.execAndGet("SELECT count(*) FROM sqlite_master WHERE name LIKE 'import_expense%'").getInt(), 0);
    }

    // Undoing the latest removes its expenses; its category stays, as the expenses of import 1
    // and the user's use it. The earlier import is offered next.
    auto container = ModelContainer::open(file);
    ModelContext& context = container->mainContext();
    const auto plan = ImportHistory::planUndo(context, 2);
    EXPECT_TRUE(plan.categories.empty());
    ImportHistory::undo(context, plan);
    container = ModelContainer::open(file);
    EXPECT_EQ(idsOf(std::vector<ExpenseRef>(container->mainContext().expenses().begin(),
                                            container->mainContext().expenses().end())),
              (std::set<PersistentID>{1, 2, 3, 4}));
    const auto earlier = ImportHistory::lastImport(container->mainContext());
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->id, 1);
}

// The change runs in one transaction: killed at any moment of it, the store is still the
// previous version's with every link, or the new one with every expense naming its import.
TEST_F(ImportMigrationTest, AKillDuringTheChangeLeavesTheStoreAsItWasOrChangedWhole) {
    constexpr std::size_t kImported = 40'000;
    const fs::path original = m_folder / "previous.sqlite";
    std::vector<std::pair<std::int64_t, std::int64_t>> links;
    for (std::size_t id = 1; id <= kImported; ++id)
        links.emplace_back(static_cast<std::int64_t>(id), 1);
    makePreviousVersionStore(original, kImported + 10, links, "(1, 1.7e9, 40000)");

    // How long one change takes here, so the kills fall inside it however fast the machine is.
    const fs::path store = m_folder / "round" / "purslet.sqlite";
    auto fresh = [&] {
        fs::remove_all(store.parent_path());
        fs::create_directories(store.parent_path());
        fs::copy_file(original, store);
    };
    fresh();
    const auto started = std::chrono::steady_clock::now();
    (void)ModelContainer::open(store);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                          .count() * 3 / 2 + 1;
    std::mt19937 random(20270105);
    std::uniform_int_distribution<long> delayUs(0, span);

    int before = 0;
    int after = 0;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        fresh();
        openKilledAfter(store, std::chrono::microseconds(delayUs(random)));
        if (HasFatalFailure())
            return;
        {
            SQLite::Database db(store.string(), SQLite::OPEN_READONLY);
            EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
            if (db.execAndGet("PRAGMA user_version").getInt() == 5) {
                ++before;
                EXPECT_EQ(db.execAndGet("SELECT count(*) FROM import_expense WHERE import = 1").getInt64(),
                          std::int64_t(kImported));
            } else {
                ++after;
                EXPECT_EQ(db.execAndGet("SELECT count(*) FROM expense WHERE import = 1").getInt64(),
                          std::int64_t(kImported));
                EXPECT_EQ(db.execAndGet("SELECT firstExpense || '-' || lastExpense FROM import").getString(),
                          "1-40000");
            }
        }
        auto container = ModelContainer::open(store);
        const auto last = ImportHistory::lastImport(container->mainContext());
        ASSERT_TRUE(last);
        EXPECT_EQ(ImportHistory::planUndo(container->mainContext(), last->id).expenses.size(), kImported);
    }
    std::cout << "[ migrate  ] " << before << " rounds left the previous version, " << after << " the new one\n";
}

} // namespace
} // namespace purslet
