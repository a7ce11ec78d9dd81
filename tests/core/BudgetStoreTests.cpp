// Budgets in the store: the migration of an older store, versions and told warnings saved with
// the context's changes in one transaction and read back at the next opening, a category's
// removal ending its budget, and a failed save changing nothing.
#include "Budgets/BudgetBook.h"
#include "Store/BudgetRepository.h"

#include "Localization/DateFormatting.h"
#include "Store/ModelContainer.h"
#include "Store/StoreDatabase.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "LocalDate.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace purslet {
namespace {

namespace fs = std::filesystem;

// Noon keeps the date well away from midnight, so the month does not depend on the zone's offset.
Date local(int year, int month, int day) {
    return Date(purslet::testing::localSeconds(year, month, day, 12));
}

// Takes the month as 1 to 12 and stores it zero-based: month(2025, 3) is 24302, and adding 1 to a
// December gives the next January.
MonthNumber month(int year, int monthOfYear) {
    return year * 12 + (monthOfYear - 1);
}

// Works on a database file rather than in memory, because the tests close a store and open it
// again to see what was really written. Each container lives inside a test body, so it is closed
// before TearDown deletes the folder.
class BudgetStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Which month a date belongs to depends on the local zone. The C library and the calendar
        // code are set separately and must agree, or local() and the budgets could disagree near a
        // month's edge.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        setTimeZoneForTesting("Europe/Berlin");
        std::string pattern = (fs::temp_directory_path() / "purslet-budget-store-XXXXXX").string();
        // mkdtemp() overwrites the X characters in place, so it needs a writable buffer; the
        // resulting folder is new for each test.
        m_folder = ::mkdtemp(pattern.data());
        m_file = m_folder / "purslet.sqlite";
    }
    // Removing the whole folder also takes any side files SQLite keeps next to the database.
    void TearDown() override { fs::remove_all(m_folder); }

    const fs::path& file() const { return m_file; }

  private:
    fs::path m_folder;
    fs::path m_file;
};

TEST_F(BudgetStoreTest, AStoreOfTheFirstVersionGainsTheBudgetTablesAndKeepsItsRecords) {
    {
        // The older store is built with plain SQL, since opening it through ModelContainer would
        // already migrate it. The block closes this connection before the first opening, and
        // user_version = 1 marks the schema as the first version.
        SQLite::Database database(file().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("PRAGMA journal_mode=WAL;"
                      "CREATE TABLE category (  id INTEGER PRIMARY KEY,  name TEXT NOT NULL,  emoji TEXT NOT NULL,"
                      "  colorHex TEXT NOT NULL,  sortOrder INTEGER NOT NULL,  createdAt REAL,"
                      "  localizationKey TEXT NULL);"
                      "CREATE TABLE expense (  id INTEGER PRIMARY KEY,  amount REAL,  amountCents INTEGER NULL,"
                      "  date REAL,  note TEXT NOT NULL,  createdAt REAL,"
                      "  category INTEGER NULL REFERENCES category(id) ON DELETE SET NULL);"
                      "CREATE INDEX expense_date ON expense(date);"
                      "CREATE INDEX expense_category ON expense(category);"
                      "INSERT INTO category VALUES (1, 'Food', '🍔', '#F97316', 0, 0, NULL);"
                      "INSERT INTO expense VALUES (1, 12.5, 1250, 1741000000, 'lunch', 1741000000, 1);"
                      "PRAGMA application_id = 1349874291; PRAGMA user_version = 1");
    }
    // The first opening migrates the store and saves a budget; the second finds it already
    // migrated and must read the same budget from the file without setting it.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto container = ModelContainer::open(file());
        ModelContext& context = container->mainContext();
        ASSERT_EQ(context.expenses().size(), 1u);
        EXPECT_EQ(context.expenses()[0]->category()->name(), "Food");
        BudgetBook book(context);
        if (opening == 0) {
            // Category 1 is the row inserted by the SQL above, so this also relies on the
            // migration keeping identities.
            EXPECT_FALSE(book.set(BudgetKey::of(1), 20000, CarryOver::left, local(2025, 3, 4)).has_value());
        }
        const BudgetVersion* version = book.current(BudgetKey::of(1), local(2025, 3, 20));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->amountCents, 20000);
        EXPECT_EQ(version->carryOver, CarryOver::left);
    }
    // The containers are closed by now, so this reads what is in the file, without help from the
    // store's own code.
    SQLite::Database database(file().string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(database.execAndGet("PRAGMA user_version").getInt(), StoreDatabase::schemaVersion);
    // The month is stored as text, not as the number used in memory.
    EXPECT_EQ(database.execAndGet("SELECT firstMonth FROM budgetVersion").getString(), "2025-03");
}

TEST_F(BudgetStoreTest, VersionsWarningsAndACategorysRemovalAreKeptAcrossOpenings) {
    PersistentID foodId = 0;
    {
        auto container = ModelContainer::open(file());
        ModelContext& context = container->mainContext();
        auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(0), std::nullopt);
        context.insert(food);
        context.save();
        foodId = food->persistentModelID();
        BudgetBook book(context);
        ASSERT_FALSE(book.set(BudgetKey::overall(), 100000, CarryOver::none, local(2025, 1, 9)));
        ASSERT_FALSE(book.set(BudgetKey::of(foodId), 10000, CarryOver::none, local(2025, 1, 9)));
        // Both dates lie in January and a version is identified by budget and month, so 20000
        // takes the place of 10000.
        ASSERT_FALSE(book.set(BudgetKey::of(foodId), 20000, CarryOver::none, local(2025, 1, 20))); // replaces the 9th's
        ASSERT_FALSE(book.set(BudgetKey::overall(), 150000, CarryOver::left, local(2025, 3, 2)));

        context.insert(makeExpense(170.0, local(2025, 3, 5), "", food, local(2025, 3, 5)));
        // The inserted expense has not been saved yet; saveExpenses() saves it and checks the
        // budgets touched by the given month and category. 17000 of 20000 cents is 85%, past the
        // 80 threshold, while the overall budget is at about 11% of its 150000 at most and stays
        // silent.
        const auto saved = book.saveExpenses({{month(2025, 3), foodId}});
        ASSERT_FALSE(saved.error);
        EXPECT_EQ(saved.warnings, (std::vector<BudgetWarning>{{BudgetKey::of(foodId), month(2025, 3), 80, 85}}));

        context.remove(food);
        // Dated 1 April, so the budget ends from April and March keeps its version.
        ASSERT_FALSE(book.saveRemovingCategory(foodId, local(2025, 4, 1)));
    }
    // A second container and book share no memory with the first pair, so everything checked from
    // here on comes from the file.
    auto container = ModelContainer::open(file());
    ModelContext& context = container->mainContext();
    BudgetBook book(context);
    // Versions come back with the overall budget first and each budget's months in order. The last
    // one has no amount: it marks the end and is itself a stored version.
    EXPECT_EQ(book.plan().versions(),
              (std::vector<BudgetVersion>{
                  {BudgetKey::overall(), month(2025, 1), 100000, CarryOver::none},
                  {BudgetKey::overall(), month(2025, 3), 150000, CarryOver::left},
                  {BudgetKey::of(foodId), month(2025, 1), 20000, CarryOver::none},
                  {BudgetKey::of(foodId), month(2025, 4), std::nullopt, CarryOver::none},
              }));
    EXPECT_EQ(book.given(), (std::set<GivenBudgetWarning>{{BudgetKey::of(foodId), month(2025, 3), 80}}));
    // History kept: March still had the food budget, April on has none.
    EXPECT_NE(book.plan().applying(BudgetKey::of(foodId), month(2025, 3)), nullptr);
    // The version that ends a budget is not returned as applying, so callers see null from that
    // month on.
    EXPECT_EQ(book.plan().applying(BudgetKey::of(foodId), month(2025, 4)), nullptr);
    // The expense outlives its category: its 170.00 still counts in the month's total.
    EXPECT_EQ(book.figures(BudgetKey::overall(), month(2025, 3), local(2025, 3, 20)).figures.spentCents, 17000);
}

TEST_F(BudgetStoreTest, AFailedSaveChangesNeitherTheStoreNorTheBook) {
    auto container = ModelContainer::open(file());
    ModelContext& context = container->mainContext();
    BudgetBook book(context);
    ASSERT_FALSE(book.set(BudgetKey::overall(), 10000, CarryOver::none, local(2025, 3, 1)));
    container->refuseWritesForTesting(true);
    // Same month as the saved version, so a success would have replaced it. The error comes back
    // as a value, and the book still answers with 10000.
    EXPECT_TRUE(book.set(BudgetKey::overall(), 50000, CarryOver::left, local(2025, 3, 1)).has_value());
    EXPECT_EQ(book.current(BudgetKey::overall(), local(2025, 3, 1))->amountCents, 10000);

    // 95.00 of 100.00 would reach the 80 threshold. The expense is inserted but not saved, so it
    // stays pending through the failed attempt.
    context.insert(makeExpense(95.0, local(2025, 3, 5), "", nullptr, local(2025, 3, 5)));
    const auto failed = book.saveExpenses({{month(2025, 3), std::nullopt}});
    EXPECT_TRUE(failed.error.has_value());
    // A warning recorded as given here would never be shown, because the retry would treat it as
    // told.
    EXPECT_TRUE(failed.warnings.empty());
    EXPECT_TRUE(book.given().empty());

    container->refuseWritesForTesting(false);
    // The retry does not insert the expense again; the failed save left it pending in the context.
    const auto saved = book.saveExpenses({{month(2025, 3), std::nullopt}});
    ASSERT_FALSE(saved.error);
    EXPECT_EQ(saved.warnings.size(), 1u); // told now, since it was not before
    // The save has already gone through, so a rollback has nothing to undo and the given warning
    // stays.
    context.rollback();
    EXPECT_EQ(book.given().size(), 1u);
}

} // namespace
} // namespace purslet
