// Budgets in backups: a root member of their own (the document stays version 2), read back by
// a restore with the categories they name; an older file without them restores with none; a
// file whose budgets are invalid is refused before anything is replaced.
#include "Budgets/BudgetBook.h"
#include "Exchange/Backup.h"
#include "Exchange/ExchangeSnapshot.h"
#include "ExchangeTesting.h"
#include "Store/ModelContainer.h"
#include "Support/Clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace purslet;
using namespace purslet::testing_support;
namespace fs = std::filesystem;

namespace {

constexpr double kNow = 1741953600.0; // 2025-03-14T12:00:00Z
// Months are counted as year times 12 plus a zero-based month, so March 2025 is 24300 + 2 = 24302,
// which budgets write as "2025-03".
const MonthNumber kMarch2025 = 2025 * 12 + 2;

// Each test gets an in-memory store and a BudgetBook working on that store's main context. The
// context belongs to the container, so the container is opened before the book is built and must
// outlive it; a test that swaps stores has to keep the same order.
class BudgetBackupTest : public ExchangeTest {
  protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // The override stays in force until TearDown clears it; left in place, it would carry the
        // fixed instant into later tests of the same process.
        Clock::setOverride([] { return Date(kNow); });
        m_container = ModelContainer::openInMemory();
        m_book = std::make_unique<BudgetBook>(context());
    }
    void TearDown() override {
        // The book goes first because it was built on the container's context.
        m_book.reset();
        m_container.reset();
        Clock::clearOverride();
        ExchangeTest::TearDown();
    }

    ModelContext& context() { return m_container->mainContext(); }
    BudgetBook& book() { return *m_book; }

    // Saves before returning, so callers take the persistentModelID of a stored record when they
    // build a BudgetKey from it.
    CategoryRef addCategory(const std::string& name, std::int64_t sortOrder) {
        auto category = std::make_shared<Category>(name, "🍔", "#F97316", sortOrder, Date(kNow), std::nullopt);
        context().insert(category);
        context().save();
        return category;
    }
    // A store with two categories, an expense and budgets of three versions.
    void fill() {
        // ASSERT_FALSE on set() reads its optional error: empty means the budget was saved. A
        // failed assertion returns from fill() alone, so the calling test would still run on with
        // a partly filled store.
        const auto food = addCategory("Food", 0);
        addCategory("Книги", 1);
        context().insert(makeExpense(12.5, Date(kNow), "", food, Date(kNow)));
        // Forty days before 14 March is 2 February, so this version starts in "2025-02". The next
        // one falls in March and therefore stands beside it instead of replacing it.
        ASSERT_FALSE(book().set(BudgetKey::overall(), 150000, CarryOver::leftAndOverspent, Date(kNow - 40 * 86400)));
        ASSERT_FALSE(book().set(BudgetKey::overall(), 160000, CarryOver::none, Date(kNow)));
        ASSERT_FALSE(book().set(BudgetKey::of(food->persistentModelID()), 30000, CarryOver::left, Date(kNow)));
    }
    // A restore, then the book reads what it wrote (as the app's restore does).
    void restore(const BackupFile& file) {
        // apply() writes to the context and not through the book, so the book's plan is stale
        // until reload(). If apply() throws, reload() is not reached.
        Backup::apply(file, context(), context().categories(), context().expenses());
        book().reload();
    }
    // The budgets as (category name or "", month, amount, mode), whatever the identities.
    std::vector<std::string> budgetsByName() {
        // Identities differ between the store that was backed up and the one restored into, so
        // rows carry names to be comparable. The first row after fill() starts with
        // "|2025-02|150000|": an empty name stands for the overall budget, and "-" would stand for
        // a version that ends a budget.
        std::vector<std::string> rows;
        for (const BudgetVersion& v : book().plan().versions()) {
            std::string name;
            for (const auto& c : context().categories())
                if (v.key.category == c->persistentModelID())
                    name = c->name();
            rows.push_back(name + "|" + monthText(v.firstMonth) + "|" +
                           (v.amountCents ? std::to_string(*v.amountCents) : "-") + "|" +
                           std::to_string(static_cast<int>(v.carryOver)));
        }
        return rows;
    }

    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<BudgetBook> m_book;
};

TEST_F(BudgetBackupTest, ARoundTripRestoresEveryBudgetWithItsCategory) {
    fill();
    const std::vector<std::string> before = budgetsByName();
    // The plan is passed in separately because the budgets come from the book, while the
    // categories and expenses come from the context.
    const fs::path file = Backup::makeFile(context().categories(), context().expenses(), book().plan());

    const nlohmann::json json = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(json["version"], 2);
    ASSERT_EQ(json["budgets"].size(), 3u);
    // Comparing whole objects also proves that an overall budget has no "category" member, since
    // an extra member would make them unequal.
    EXPECT_EQ(json["budgets"][0], nlohmann::json::parse(R"({"amountCents": 150000, "carryOver": "leftAndOverspent",
                                                             "firstMonth": "2025-02"})"));
    EXPECT_EQ(json["budgets"][2]["category"], "Food");
    // Parsed JSON ignores member order and white space, so the raw text is checked too. A find()
    // result of 0 means the file begins with exactly this text: budgets first, indented by two
    // spaces.
    EXPECT_EQ(readFile(file).find("{\n  \"budgets\": [\n    {\n      \"amountCents\": 150000,\n"), 0u);

    // Into a store holding other records and budgets: everything is replaced.
    m_book.reset();
    m_container = ModelContainer::openInMemory();
    m_book = std::make_unique<BudgetBook>(context());
    const auto other = addCategory("Other", 0);
    // A budget for a category that the backup does not name; if the restore merged instead of
    // replacing, it would appear as an extra row in the comparison below.
    ASSERT_FALSE(book().set(BudgetKey::of(other->persistentModelID()), 100, CarryOver::none, Date(kNow)));
    restore(Backup::parse(file));
    EXPECT_EQ(budgetsByName(), before);
    ASSERT_EQ(context().expenses().size(), 1u);
    // The identity is taken from the restored expense, because the one from the first store need
    // not hold here. This also shows that the expense was linked to its category again.
    const PersistentID food = context().expenses()[0]->category()->persistentModelID();
    EXPECT_EQ(book().current(BudgetKey::of(food), Date(kNow))->amountCents, 30000);
    const BudgetMonthResult march = book().figures(BudgetKey::of(food), kMarch2025, Date(kNow));
    // The restored expense of 12.50 shows up as 1250 cents, so the book's monthly sums follow the
    // restored records as well as its plan.
    EXPECT_EQ(march.figures.spentCents, 1250);
}

TEST_F(BudgetBackupTest, ASnapshotWritesTheSameBudgetsAsTheRecords) {
    fill();
    const fs::path fromRecords = Backup::makeFile(context().categories(), context().expenses(), book().plan());
    ExchangeSnapshot snapshot = ExchangeSnapshot::take(context().categories(), context().expenses());
    // take() is given no plan, so the budgets are added to the snapshot by hand. They are resolved
    // against the categories here, which turns identities into names.
    snapshot.budgets = Backup::budgetEntries(book().plan(), context().categories());
    EXPECT_EQ(readFile(Backup::makeFile(snapshot)), readFile(fromRecords));
}

TEST_F(BudgetBackupTest, ARemovedCategorysBudgetIsLeftOutAndAStoreWithoutBudgetsWritesNoMember) {
    const auto food = addCategory("Food", 0);
    EXPECT_EQ(readFile(Backup::makeFile(context().categories(), context().expenses(), book().plan())).find("budgets"),
              std::string::npos);
    ASSERT_FALSE(book().set(BudgetKey::of(food->persistentModelID()), 30000, CarryOver::left, Date(kNow)));
    // The removal is still pending here; saveRemovingCategory() then saves it together with the
    // end of the category's budget. The local reference keeps the object alive, so its identity
    // can still be read.
    context().remove(food);
    ASSERT_FALSE(book().saveRemovingCategory(food->persistentModelID(), Date(kNow)));
    // With another category present, the empty result comes from the budget's own category being
    // gone and not from an empty category list.
    addCategory("Rent", 1);
    EXPECT_TRUE(Backup::budgetEntries(book().plan(), context().categories()).empty());
}

TEST_F(BudgetBackupTest, AnOlderBackupWithoutBudgetsRestoresAndLeavesNone) {
    fill();
    const std::string older = R"({"version": 2, "exportedAt": "2025-03-14T12:00:00Z",
        "categories": [{"name": "Food", "emoji": "🍔", "colorHex": "#F97316", "sortOrder": 0}],
        "expenses": [{"amount": 4.5, "date": "2025-03-10T12:00:00Z", "note": "", "category": "Food"}]})";
    const BackupFile file = Backup::decode(older);
    // A missing "budgets" member decodes as an empty list and is not an error.
    EXPECT_TRUE(file.budgets.empty());
    restore(file);
    // fill() had saved three versions, so an empty plan shows that the restore cleared them even
    // though the file says nothing about budgets.
    EXPECT_TRUE(book().plan().empty());
    EXPECT_EQ(context().expenses().size(), 1u);
}

TEST_F(BudgetBackupTest, InvalidBudgetsAreRefusedBeforeAnythingIsReplaced) {
    fill();
    const std::vector<std::string> before = budgetsByName();
    // The text stops inside the open budgets array. Each case supplies the elements, and "]}"
    // closes the array and the document, which lets one case hold two budgets separated by a
    // comma.
    const std::string head = R"({"version": 2, "exportedAt": "2025-03-14T12:00:00Z",
        "categories": [{"name": "Food", "emoji": "🍔", "colorHex": "#F97316", "sortOrder": 0}],
        "expenses": [], "budgets": [)";
    struct Case {
        const char* what;
        const char* budgets;
        bool decodingError; // not a backup at all (wrong type, missing member) rather than an invalid budget
    };
    // The over-large amount is one cent above 100000000, the highest amount the typed form
    // accepts. Cases without "carryOver" fail for their stated reason alone, because that member
    // may be left out.
    const Case cases[] = {
        {"month in another form", R"({"firstMonth": "2025-3", "amountCents": 100})", false},
        {"month 13", R"({"firstMonth": "2025-13", "amountCents": 100})", false},
        {"zero", R"({"firstMonth": "2025-03", "amountCents": 0})", false},
        {"negative", R"({"firstMonth": "2025-03", "amountCents": -100})", false},
        {"over-large", R"({"firstMonth": "2025-03", "amountCents": 100000001})", false},
        {"unknown carry-over", R"({"firstMonth": "2025-03", "amountCents": 100, "carryOver": "all"})", false},
        {"unknown category", R"({"firstMonth": "2025-03", "amountCents": 100, "category": "Rent"})", false},
        {"the same month twice",
         R"({"firstMonth": "2025-03", "amountCents": 100}, {"firstMonth": "2025-03", "amountCents": 200})", false},
        {"amount as text", R"({"firstMonth": "2025-03", "amountCents": "100"})", true},
        {"amount with cents", R"({"firstMonth": "2025-03", "amountCents": 1.5})", true},
        {"no month", R"({"amountCents": 100})", true},
        {"not an object", R"(42)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = head + c.budgets + "]}";
        if (c.decodingError) {
            EXPECT_THROW((void)Backup::decode(text), BackupDecodingError);
        } else {
            // Caught by hand rather than with EXPECT_THROW, so that the kind and the message can
            // be checked as well.
            try {
                (void)Backup::decode(text);
                ADD_FAILURE() << "accepted";
            } catch (const BackupError& error) {
                EXPECT_EQ(error.kind(), BackupError::Kind::invalidBudget);
                EXPECT_EQ(error.description(), "The backup contains an invalid budget.");
            }
            // Handed over without the reader's checks, the restore refuses it all the same.
            BackupFile file;
            file.exportedAt = Date(kNow);
            file.categories.push_back({"Food", "🍔", "#F97316", 0, std::nullopt, std::nullopt});
            // An amount of zero is refused by decode() above, and apply() must refuse it on its
            // own. The members are amount, carry-over, category and first month, in that order.
            file.budgets.push_back({0, "none", std::nullopt, "2025-03"});
            EXPECT_THROW(restore(file), BackupError);
        }
        EXPECT_EQ(budgetsByName(), before);
        // The attempted files hold one category and no expenses, so a restore that had begun
        // replacing records would show up as counts of 1 and 0 instead of fill()'s 2 and 1.
        EXPECT_EQ(context().categories().size(), 2u);
        EXPECT_EQ(context().expenses().size(), 1u);
    }
    // Leaving out "amountCents" is valid, unlike giving zero, and a missing "carryOver" is read as
    // "none".
    const BackupFile removal = Backup::decode(head + R"({"firstMonth": "2025-03", "category": "Food"}]})");
    ASSERT_EQ(removal.budgets.size(), 1u);
    EXPECT_FALSE(removal.budgets[0].amountCents.has_value()); // a version ending the budget
    EXPECT_EQ(removal.budgets[0].carryOver, "none");
}

} // namespace
