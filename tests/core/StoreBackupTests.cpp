#include "ExchangeTesting.h"

#include "Exchange/AutomaticBackups.h"
#include "Exchange/Backup.h"
#include "Exchange/StoreBackup.h"
#include "Recurrence/OccurrenceLedger.h"
#include "Store/ModelContainer.h"
#include "Store/StoreError.h"
#include "Support/Calendar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace purslet {
namespace {

using testing_support::directoryEntries;
using testing_support::ExchangeTest;
using testing_support::readFile;

constexpr double kNoon = 1742036400; // 2025-03-15 12:00 Berlin
constexpr double kDay = 86400;

// A store on disk, and the document a backup of it writes from a copy of its records and from
// the file itself.
class StoreBackupTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        setTimeZoneForTesting("Europe/Berlin");
        m_file = m_tmp / "store.sqlite";
        ModelContainer::createIfMissing(m_file);
        m_container = ModelContainer::open(m_file);
    }
    ModelContext& context() { return m_container->mainContext(); }

    CategoryRef addCategory(std::string name, std::int64_t sortOrder) {
        auto category = std::make_shared<Category>(std::move(name), "🍔", "#F97316", sortOrder,
                                                   Date(kNoon - 40 * kDay), std::nullopt);
        context().insert(category);
        return category;
    }
    ExpenseRef addExpense(double amount, double date, std::string note, CategoryRef category) {
        ExpenseRef expense =
            makeExpense(amount, Date(date), std::move(note), std::move(category), Date(date + 30));
        context().insert(expense);
        return expense;
    }

    // The values a backup carries besides the expenses, as the interface takes them.
    ExchangeSnapshot values() const {
        ExchangeSnapshot values =
            ExchangeSnapshotBuilder(m_container->mainContext().categories(), 0).finish();
        values.budgets = m_budgets;
        values.recurringRules = m_rules;
        return values;
    }
    // The document of a copy of every record (what a backup wrote before it read the file).
    std::string fromRecords(Date at) {
        ExpenseOriginLookup origins =
            m_ledger.size() ? Backup::originLookup(m_ledger) : ExpenseOriginLookup();
        ExchangeSnapshot snapshot =
            ExchangeSnapshot::take(context().categories(), context().expenses(), origins);
        snapshot.budgets = m_budgets;
        snapshot.recurringRules = m_rules;
        return Backup::encode(snapshot, at);
    }
    StoreBackup take() {
        return StoreBackup::take(m_file, values(), context().categories(),
                                 m_ledger.size() ? &m_ledger : nullptr);
    }
    static std::string fromStore(const StoreBackup& backup, Date at) {
        std::string bytes;
        Backup::encodeTo(backup, at, [&](std::string_view piece) { bytes.append(piece); });
        return bytes;
    }

    std::filesystem::path m_file;
    std::unique_ptr<ModelContainer> m_container;
    OccurrenceLedger m_ledger;
    std::vector<BudgetEntry> m_budgets;
    std::vector<RecurringRuleEntry> m_rules;
};

TEST_F(StoreBackupTest, WritesTheBytesACopyOfTheRecordsWrites) {
    // Categories out of their sort order, one unused and one deleted; notes that need escapes,
    // bytes that are not UTF-8 and a note too long to sit in its record; equal dates entered
    // out of order; an expense without a category and one whose category was deleted; two
    // expenses from rules, one of them from a rule the file does not carry.
    const CategoryRef home = addCategory("Home", 3);
    const CategoryRef food = addCategory("Food", 1);
    (void)addCategory("Unused \"quoted\"", 2);
    const CategoryRef gone = addCategory("Gone", 0);
    const ExpenseRef monthly = addExpense(12.5, kNoon - kDay, "lunch", food);
    (void)addExpense(3, kNoon - 2 * kDay, "", nullptr);
    const ExpenseRef weekly =
        addExpense(7.25, kNoon - 2 * kDay, "tab\there \"quoted\"\nline \xC3\xA9 \xFF", home);
    (void)addExpense(0.1, kNoon - 2 * kDay, std::string(300, 'n'), gone);
    (void)addExpense(1e6, kNoon - 400 * kDay, "старое", food);
    (void)addExpense(0.01, kNoon + 3 * kDay, "ahead", home);
    context().save();
    context().remove(gone);
    context().save();
    ASSERT_FALSE(context().hasChanges());

    m_ledger.add({1, calendarDay(Date(kNoon - kDay)), LedgerState::added, monthly->persistentModelID()});
    m_ledger.add({9, calendarDay(Date(kNoon - 2 * kDay)), LedgerState::added, weekly->persistentModelID()});
    RecurringRuleEntry rule;
    rule.id = 1;
    rule.amountCents = 1250;
    rule.category = "Food";
    rule.note = "lunch";
    rule.start = "2025-01-14";
    m_rules.push_back(rule);
    m_budgets.push_back({50000, "none", std::nullopt, "2025-01"});

    const Date at(kNoon + 3600);
    const std::string expected = fromRecords(at);
    ASSERT_NE(expected.find("\"recurringRule\": 1"), std::string::npos);
    EXPECT_EQ(fromStore(take(), at), expected);

    // And the file an automatic backup leaves.
    const auto folder = m_tmp / "backups";
    const auto written = AutomaticBackups::write(folder, take(), at);
    EXPECT_EQ(readFile(written), expected);
}

TEST_F(StoreBackupTest, AStoreWithoutExpensesOrCategoriesWritesTheSameEmptyDocument) {
    const Date at(kNoon);
    EXPECT_EQ(fromStore(take(), at), fromRecords(at));
    (void)addCategory("Food", 0);
    context().save();
    EXPECT_EQ(fromStore(take(), at), fromRecords(at));
}

TEST_F(StoreBackupTest, HoldsTheStoreAsItWasWhenTakenWhateverIsSavedAfter) {
    const CategoryRef food = addCategory("Food", 0);
    const ExpenseRef kept = addExpense(4, kNoon - kDay, "kept", food);
    const ExpenseRef removed = addExpense(5, kNoon - 2 * kDay, "removed later", food);
    context().save();
    const Date at(kNoon);
    const std::string before = fromRecords(at);

    const StoreBackup backup = take();
    // Saves meanwhile, on the store's own connection, as the interface makes them.
    (void)addExpense(6, kNoon, "added later", food);
    context().remove(removed);
    kept->setNote("edited later");
    context().save();

    EXPECT_EQ(fromStore(backup, at), before);
    EXPECT_NE(fromRecords(at), before);
}

TEST_F(StoreBackupTest, AFailedWriteLeavesNoFileAndNamesTheDataToBlame) {
    const CategoryRef food = addCategory("Food", 0);
    (void)addExpense(4, kNoon - kDay, "fine", food);
    // A date past the years the file's dates can hold.
    (void)addExpense(19.99, 253402300800.0 + 30 * kDay, "far ahead", food);
    context().save();

    const auto folder = m_tmp / "backups";
    const StoreBackup backup = take();
    EXPECT_THROW((void)AutomaticBackups::write(folder, backup, Date(kNoon)), BackupError);
    EXPECT_TRUE(!std::filesystem::exists(folder) || directoryEntries(folder).empty());

    const auto blocker = AutomaticBackups::findDataBlocker(backup, BackupError::Kind::invalidDate);
    ASSERT_TRUE(blocker.has_value());
    EXPECT_EQ(blocker->kind, AutomaticBackups::DataBlocker::Kind::expenseDate);
    EXPECT_EQ(blocker->cents, 1999);
    EXPECT_EQ(blocker->note, "far ahead");
    EXPECT_EQ(blocker->year, std::optional<int>(10000));
    // The same blame as the copy of the records gives.
    const ExchangeSnapshot copy = ExchangeSnapshot::take(context().categories(), context().expenses());
    const auto fromCopy = AutomaticBackups::findDataBlocker(copy, BackupError::Kind::invalidDate);
    ASSERT_TRUE(fromCopy.has_value());
    EXPECT_EQ(fromCopy->description(), blocker->description());
    // A failure that is not the data's own blames nothing in it.
    EXPECT_FALSE(AutomaticBackups::findDataBlocker(backup, BackupError::Kind::invalidAmount).has_value());
}

TEST_F(StoreBackupTest, AFileThatIsNoStoreIsTheStoresErrorNotABackup) {
    const auto damaged = m_tmp / "damaged.sqlite";
    testing_support::writeFile(damaged, std::string(8192, 'x'));
    try {
        (void)StoreBackup::take(damaged, values(), context().categories(), nullptr);
        FAIL() << "a file that is no store was taken";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::notADatabase);
        EXPECT_EQ(error.cause(), StoreError::Cause::damaged);
    }
}

} // namespace
} // namespace purslet
