// Replacing the whole store from a worker's connection (the restore of a large backup): the
// result must be the one restoring in place gives, and a failure must leave everything as it was.
#include "Exchange/Backup.h"
#include "ExchangeTesting.h"
#include "ListCopy.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"
#include "Support/Clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <thread>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

constexpr double kNow = 1717243200.0; // 2024-06-01T12:00:00Z
constexpr double kDay = 86400.0;

// Every row of the store file, one line each, in id order (read over a connection of its own).
std::string rowsOf(const fs::path& store) {
    SQLite::Database database(store.string(), SQLite::OPEN_READONLY);
    std::ostringstream out;
    out.precision(17);
    SQLite::Statement categories(database, "SELECT id, name, emoji, colorHex, sortOrder, createdAt, "
                                           "ifnull(localizationKey, '-') FROM category ORDER BY id");
    while (categories.executeStep()) {
        for (int i = 0; i < categories.getColumnCount(); ++i)
            out << categories.getColumn(i).getString() << '|';
        out << '\n';
    }
    SQLite::Statement expenses(database,
                               "SELECT id, amount, ifnull(amountCents, '-'), date, note, createdAt, "
                               "ifnull(category, '-') FROM expense ORDER BY id");
    while (expenses.executeStep()) {
        for (int i = 0; i < expenses.getColumnCount(); ++i)
            out << expenses.getColumn(i).getString() << '|';
        out << '\n';
    }
    return out.str();
}

// What the context lists, in list order, with identities, links and counts.
std::string listed(ModelContext& context) {
    std::ostringstream out;
    out.precision(17);
    for (const auto& c : context.categories())
        out << c->persistentModelID() << '|' << c->name() << '|' << c->emoji() << '|' << c->colorHex() << '|'
            << c->sortOrder() << '|' << c->createdAt().seconds << '|' << c->localizationKey().value_or("-")
            << '|' << c->expenseCount() << '|' << (c->context() == &context) << c->isLive() << '\n';
    for (const auto& e : context.expenses())
        out << e->persistentModelID() << '|' << e->amount() << '|' << e->cents() << '|' << e->date().seconds
            << '|' << e->note() << '|' << e->createdAt().seconds << '|'
            << (e->category() ? e->category()->persistentModelID() : 0) << '|' << (e->context() == &context)
            << e->isLive() << '\n';
    return out.str();
}

struct Counter : ContextObserver {
    void contextDidChange(const ChangeSet& changes) override {
        ++notices;
        resets += changes.reset ? 1 : 0;
    }
    int notices = 0;
    int resets = 0;
};

class StoreReplacementTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        Clock::setOverride([] { return Date(kNow); });
        m_store = m_tmp / "store.sqlite";
        m_container = ModelContainer::open(m_store);
        // What is there before: two categories, expenses in and out of them.
        auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(kNow - kDay), "Food");
        auto rent = std::make_shared<Category>("Rent", "🏠", "#3B82F6", 1, Date(kNow - kDay), std::nullopt);
        context().insert(food);
        context().insert(rent);
        for (int i = 0; i < 5; ++i)
            context().insert(makeExpense(1.25 * i, Date(kNow - i * kDay), "old " + std::to_string(i),
                                         i % 2 ? food : rent, Date(kNow)));
        context().insert(makeExpense(7, Date(kNow), "loose", nullptr, Date(kNow)));
        context().save();
    }
    void TearDown() override {
        m_container.reset();
        Clock::clearOverride();
        ExchangeTest::TearDown();
    }

    ModelContext& context() { return m_container->mainContext(); }

    // A file with every case the restore resolves: a category with its key, one whose name is a
    // default category's alias, a name in another canonical form, an unknown name, no category,
    // a missing createdAt, equal dates and dates out of order, and `bulk` more expenses.
    static BackupFile file(std::size_t bulk = 0) {
        BackupFile backup;
        backup.categories = {{"Books", "📚", "#3B82F6", 2, std::string("Books"), Date(100)},
                             {"Groceries", "🛒", "#22C55E", 0, std::nullopt, Date(200)},
                             {"Cafe\xCC\x81", "☕", "#A855F7", 1, std::nullopt, std::nullopt}};
        backup.expenses = {{3, Date(kNow), "novel", std::string("Books"), Date(5)},
                           {4.5, Date(kNow), "same date", std::string("Groceries"), std::nullopt},
                           {0.1, Date(kNow - 3 * kDay), "older", std::string("Caf\xC3\xA9"), Date(6)},
                           {12, Date(kNow + kDay), "out of order", std::string("Nowhere"), Date(7)},
                           {19.99, Date(kNow - kDay), "", std::nullopt, Date(8)}};
        for (std::size_t i = 0; i < bulk; ++i)
            backup.expenses.push_back({double(i % 1000) / 100, Date(kNow - 10 * kDay - double(i)), "bulk",
                                       std::string(i % 3 ? "Books" : "Groceries"), Date(9)});
        return backup;
    }

    // The restore as the interface runs it over a file store: written on another thread,
    // adopted here `slice` records at a time.
    ModelContext::Replacement writeElsewhere(const BackupFile& backup,
                                             const ModelContext::ReplacementPlan& plan,
                                             const std::function<void(std::size_t)>& progress) {
        std::optional<ModelContext::Replacement> written;
        std::exception_ptr failure;
        std::thread worker([&] {
            try {
                written = Backup::writeReplacement(backup, plan, Date(kNow), progress);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        worker.join();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*written);
    }

    void replace(const BackupFile& backup, std::size_t slice) {
        const auto plan = context().beginReplacement(backup.categories.size(), backup.expenses.size());
        ASSERT_TRUE(plan);
        ModelContext::Replacement replacement = writeElsewhere(backup, *plan, [](std::size_t) {});
        std::size_t placed = 0;
        while (!context().adoptReplacement(replacement, placed, slice)) {
        }
    }

    fs::path m_store;
    std::unique_ptr<ModelContainer> m_container;
};

TEST_F(StoreReplacementTest, GivesTheStoreAndTheListsOfARestoreInPlace) {
    const fs::path inPlaceStore = m_tmp / "in-place.sqlite";
    m_container.reset(); // its log is folded into the file on close
    fs::copy_file(m_store, inPlaceStore);
    m_container = ModelContainer::open(m_store);
    auto inPlace = ModelContainer::open(inPlaceStore);
    Backup::apply(file(), inPlace->mainContext(), inPlace->mainContext().categories(),
                  inPlace->mainContext().expenses());

    const std::vector<ExpenseRef> before = purslet::testing::copyOf(context().expenses());
    Counter counter;
    const auto subscription = context().subscribe(counter);
    replace(file(), 2);

    EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
    EXPECT_EQ(rowsOf(m_store), rowsOf(inPlaceStore));
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(counter.notices, 1);
    EXPECT_EQ(counter.resets, 1);
    for (const auto& old : before) // handles kept elsewhere no longer point at the store
        EXPECT_EQ(old->context(), nullptr);

    // New records continue after the restored ones, and the store reopens to the same lists.
    auto added = makeExpense(1, Date(kNow), "after", context().categories()[0], Date(kNow));
    context().insert(added);
    auto addedInPlace =
        makeExpense(1, Date(kNow), "after", inPlace->mainContext().categories()[0], Date(kNow));
    inPlace->mainContext().insert(addedInPlace);
    EXPECT_EQ(added->persistentModelID(), addedInPlace->persistentModelID());
    context().save();
    inPlace->mainContext().save();
    m_container = ModelContainer::open(m_store);
    inPlace = ModelContainer::open(inPlaceStore);
    EXPECT_EQ(listed(context()), listed(inPlace->mainContext()));
}

TEST_F(StoreReplacementTest, AStoreStillLoadingIsLoadedWholeBeforeItIsReplaced) {
    // Only today's expenses are read at open; the older ones are still to come.
    m_container = ModelContainer::open(m_store, LoadWindow{Date(kNow), Date(kNow + kDay), Date(kNow)});
    ASSERT_FALSE(context().isFullyLoaded());
    replace(file(), 3);
    EXPECT_TRUE(context().isFullyLoaded());
    EXPECT_EQ(context().expenseCount(), file().expenses.size());
    context().finishLoading(); // nothing of the old store arrives late
    const std::string lists = listed(context());
    m_container = ModelContainer::open(m_store);
    EXPECT_EQ(listed(context()), lists);
}

// A failure inside the worker's transaction, early or at the last moment before the commit.
TEST_F(StoreReplacementTest, AFailureInTheWorkersTransactionChangesNothing) {
    const BackupFile backup = file(10000);
    const std::size_t total = backup.categories.size() + backup.expenses.size();
    for (const std::size_t failAt : {std::size_t(4096), total}) {
        SCOPED_TRACE(failAt);
        const std::string bytes = readFile(m_store);
        const std::string rows = rowsOf(m_store);
        const std::string lists = listed(context());
        const std::vector<ExpenseRef> expenses = purslet::testing::copyOf(context().expenses());
        Counter counter;
        const auto subscription = context().subscribe(counter);

        const auto plan = context().beginReplacement(backup.categories.size(), backup.expenses.size());
        ASSERT_TRUE(plan);
        EXPECT_THROW((void)writeElsewhere(backup, *plan,
                                          [&](std::size_t written) {
                                              if (written == failAt)
                                                  throw std::runtime_error("given up");
                                          }),
                     std::runtime_error);
        context().endReplacement();

        EXPECT_EQ(readFile(m_store), bytes);
        EXPECT_EQ(rowsOf(m_store), rows);
        EXPECT_EQ(listed(context()), lists);
        EXPECT_EQ(purslet::testing::copyOf(context().expenses()), expenses);
        EXPECT_FALSE(context().hasChanges());
        EXPECT_EQ(counter.notices, 0);
    }
    // The store takes saves again.
    context().insert(makeExpense(2, Date(kNow), "later", nullptr, Date(kNow)));
    EXPECT_FALSE(context().trySave());
}

TEST_F(StoreReplacementTest, ProgressCountsEveryRecordWrittenUpToTheTotal) {
    const BackupFile backup = file(9000);
    const auto plan = context().beginReplacement(backup.categories.size(), backup.expenses.size());
    ASSERT_TRUE(plan);
    std::vector<std::size_t> told;
    ModelContext::Replacement replacement =
        writeElsewhere(backup, *plan, [&](std::size_t written) { told.push_back(written); });
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GT(told.size(), 2u);
    EXPECT_EQ(told.back(), backup.categories.size() + backup.expenses.size());
    EXPECT_EQ(replacement.size(), told.back());
    std::size_t placed = 0;
    EXPECT_FALSE(context().adoptReplacement(replacement, placed, 5000));
    EXPECT_EQ(placed, 5000u);
    while (!context().adoptReplacement(replacement, placed, 5000)) {
    }
    EXPECT_EQ(context().expenses().size(), backup.expenses.size());
}

TEST_F(StoreReplacementTest, NoSaveReachesTheStoreWhileTheReplacementIsWritten) {
    const auto plan = context().beginReplacement(3, 5);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(context().beginReplacement(3, 5)); // one at a time
    const std::string rows = rowsOf(m_store);
    context().insert(makeExpense(2, Date(kNow), "meanwhile", nullptr, Date(kNow)));
    const auto failure = context().trySave();
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isSaveFailure());
    EXPECT_EQ(rowsOf(m_store), rows);
    context().rollback();
    context().endReplacement();
    EXPECT_TRUE(context().beginReplacement(3, 5));
}

TEST_F(StoreReplacementTest, StoresThatCannotTakeOneRestoreInPlace) {
    context().insert(makeExpense(2, Date(kNow), "unsaved", nullptr, Date(kNow)));
    EXPECT_FALSE(context().beginReplacement(3, 5));
    context().rollback();
    EXPECT_FALSE(ModelContainer::openInMemory()->mainContext().beginReplacement(3, 5));
}

TEST_F(StoreReplacementTest, AStoreThatCannotBeWrittenIsRefusedWithASaveError) {
    const auto plan = context().beginReplacement(3, 5);
    ASSERT_TRUE(plan);
    ModelContext::ReplacementPlan elsewhere = *plan;
    elsewhere.store = m_tmp / "missing" / "store.sqlite";
    try {
        (void)writeElsewhere(file(), elsewhere, [](std::size_t) {});
        FAIL() << "no error";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.isSaveFailure());
    }
    context().endReplacement();
}

} // namespace
