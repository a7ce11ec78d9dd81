/*
 * Checks the steps that bring a store up to date at launch: whole cents for old amounts, the
 * default categories for a store that has none, and keys with English names for categories stored
 * without a key. The steps run in that order on one context, save what they change themselves and
 * must leave the store alone when there is nothing to do. Most tests use a shared in-memory
 * fixture that counts change notifications; those about creating or damaging a store work on a
 * file. The expected values rest on the fixture's Russian texts and its moving clock.
 */
#include "Store/Migrations.h"
#include "Store/SeedData.h"

#include "Localization/L10n.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/ModelContainer.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"
#include "Support/UserSettings.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace purslet {
namespace {

// The English name and the Russian name of a default end at the same key, so a category is
// recognised whichever of the two languages it was stored in.
TEST(SeedDataAliases, EnglishAndRussianNamesGiveTheEnglishKey) {
    const struct {
        const char* name;
        const char* key;
    } aliases[] = {
        {"Food", "Food"},
        {"Еда", "Food"},
        {"Transport", "Transport"},
        {"Транспорт", "Transport"},
        {"Home", "Home"},
        {"Дом", "Home"},
        {"Health", "Health"},
        {"Здоровье", "Health"},
        {"Entertainment", "Entertainment"},
        {"Развлечения", "Entertainment"},
        {"Shopping", "Shopping"},
        {"Покупки", "Shopping"},
        {"Phone", "Phone"},
        {"Связь", "Phone"},
        {"Other", "Other"},
        {"Прочее", "Other"},
    };
    for (const auto& a : aliases) {
        // Comparing with a filled optional covers both questions at once: an unknown name gives an
        // empty one and fails.
        EXPECT_EQ(SeedData::alias(a.name), std::optional<std::string_view>(a.key)) << a.name;
    }
    // Whole text, exact and case-sensitive, no trimming.
    for (const char* name :
         {"food", "FOOD", "Food ", " Food", "еда", "ЕДА", "Еда ", "", "Groceries", "Foo"}) {
        EXPECT_FALSE(SeedData::alias(name).has_value()) << "'" << name << "'";
    }
}

// A fresh in-memory store, Russian texts, and a clock that moves on by one second per reading.
class MaintenanceTest : public ::testing::Test, public ContextObserver {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        m_settings.setString("appLanguage", "ru");
        // The counter is raised after its value is used, so the first reading is the base time
        // itself and later ones are strictly later. The function holds a pointer to the fixture
        // and has to be cleared before the fixture is gone.
        Clock::setOverride([this] { return Date(1'700'000'000.0 + m_clockReadings++); });
        m_container = ModelContainer::openInMemory();
        m_subscription = context().subscribe(*this);
    }
    void TearDown() override {
        // The subscription ends before the context it watches is destroyed.
        m_subscription.reset();
        m_container.reset();
        Clock::clearOverride();
        // The global pointer would otherwise outlive m_settings, which dies with the fixture.
        UserSettings::setStandard(nullptr);
    }
    void contextDidChange(const ChangeSet&) override { ++m_notifications; }

    ModelContext& context() { return m_container->mainContext(); }

    // Inserts without saving, so a test decides with its own save() whether the category counts as
    // stored or as pending. A key of nullopt stands for a category from before keys were kept.
    CategoryRef addCategory(const std::string& name, std::optional<std::string> key,
                            std::int64_t sortOrder = 0) {
        auto category = std::make_shared<Category>(name, "\xF0\x9F\x8D\x94", "#F97316", sortOrder, Date(0),
                                                   std::move(key));
        context().insert(category);
        return category;
    }
    // An expense as stored before whole cents were kept.
    ExpenseRef addLegacyExpense(double amount) {
        auto expense = makeExpense(amount, Date(1'690'000'000.0), "", nullptr, Date(1'690'000'000.0));
        context().insert(expense);
        // Takes the whole cents away again, leaving just the floating-point amount. Like
        // addCategory, this does not save.
        expense->setAmountCents(std::nullopt);
        return expense;
    }
    void runStartUp() {
        // Seeding looks at whether there are categories at all, so it comes before their
        // migration; freshly seeded ones carry their keys and give that step no work.
        // processPendingChanges comes last, before a test reads the notification count.
        migrateAmounts(context());
        seedIfNeeded(context());
        migrateCategories(context());
        context().processPendingChanges();
    }

    // Members are destroyed in reverse order, so the settings outlast the container and the
    // container outlasts the subscription.
    UserSettings m_settings;
    std::unique_ptr<ModelContainer> m_container;
    ContextSubscription m_subscription;
    int m_clockReadings = 0;
    int m_notifications = 0;
};

// What a new user finds: the eight defaults with their exact emoji (U+FE0F included) and
// colours, in order, named in the interface language, each created at a reading of the clock.
void expectTheEightDefaults(const std::vector<CategoryRef>& categories) {
    // The row number is the expected sort order, 0 to 7, and the English name doubles as the
    // expected key.
    const struct {
        const char* name;
        const char* emoji;
        const char* colorHex;
        const char* russian;
    } expected[] = {
        {"Food", "\xF0\x9F\x8D\x94", "#F97316", "Еда"},
        {"Transport", "\xF0\x9F\x9A\x8C", "#3B82F6", "Транспорт"},
        {"Home", "\xF0\x9F\x8F\xA0", "#8B5CF6", "Дом"},
        {"Health", "\xF0\x9F\x92\x8A", "#EF4444", "Здоровье"},
        {"Entertainment", "\xF0\x9F\x8E\xAC", "#EC4899", "Развлечения"},
        {"Shopping", "\xF0\x9F\x9B\x8D\xEF\xB8\x8F", "#10B981", "Покупки"}, // U+1F6CD U+FE0F
        {"Phone", "\xF0\x9F\x93\xB1", "#06B6D4", "Связь"},
        {"Other", "\xF0\x9F\x93\xA6", "#64748B", "Прочее"},
    };
    // Has to stop the function on a mismatch, because the loop uses the same index for the table.
    // It leaves this helper only, and the calling test goes on.
    ASSERT_EQ(categories.size(), std::size(expected));
    for (std::size_t i = 0; i < categories.size(); ++i) {
        const CategoryRef& category = categories[i];
        EXPECT_EQ(category->name(), expected[i].name);
        EXPECT_EQ(category->emoji(), expected[i].emoji) << expected[i].name;
        EXPECT_EQ(category->colorHex(), expected[i].colorHex);
        EXPECT_EQ(category->sortOrder(), static_cast<std::int64_t>(i));
        EXPECT_EQ(category->localizationKey(), std::optional<std::string>(expected[i].name));
        EXPECT_EQ(category->displayName(), expected[i].russian);
        if (i > 0) {
            // Strictly later, which holds because the fixture's clock advances with each reading;
            // one shared reading for all records would fail here.
            EXPECT_GT(category->createdAt(), categories[i - 1]->createdAt())
                << "the clock is read for each record";
        }
    }
}

TEST_F(MaintenanceTest, ANewStoreGetsTheEightDefaultsSaved) {
    runStartUp();
    expectTheEightDefaults(context().categories());
    EXPECT_FALSE(context().hasChanges());
}

// The store a first launch makes holds the defaults from its making, so that launch has
// nothing to save before its first frame; what is added later takes the next free ids.
TEST_F(MaintenanceTest, AStoreMadeForAFirstLaunchHoldsTheDefaultsAlready) {
    std::string pattern = (std::filesystem::temp_directory_path() / "purslet-seed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    // The folder "store" does not exist yet, so createIfMissing has to make it along with the
    // file.
    const std::filesystem::path file = folder / "store" / "purslet.sqlite";
    ModelContainer::createIfMissing(file);
    {
        auto container = ModelContainer::open(file);
        ModelContext& stored = container->mainContext();
        expectTheEightDefaults(stored.categories());
        int notifications = 0;
        struct Counter : ContextObserver {
            int& count;
            explicit Counter(int& c) : count(c) {}
            void contextDidChange(const ChangeSet&) override { ++count; }
        } counter(notifications);
        // Declared after the counter and the container, so it is the first of them to go when the
        // block ends.
        const ContextSubscription subscription = stored.subscribe(counter);
        migrateAmounts(stored);
        seedIfNeeded(stored);
        migrateCategories(stored);
        stored.processPendingChanges();
        EXPECT_EQ(notifications, 0) << "nothing to change, nothing saved";
        EXPECT_FALSE(stored.hasChanges());

        auto added = std::make_shared<Category>("Books", "\xF0\x9F\x93\x9A", "#000000", 8, Date(0), std::nullopt);
        stored.insert(added);
        stored.save();
        // The defaults hold the ids 1 to 8, so the next one must be 9; an id counter that ignored
        // them would collide.
        EXPECT_EQ(added->persistentModelID(), 9);
    }
    // A second call finds the store and leaves it as it is.
    ModelContainer::createIfMissing(file);
    // The eight defaults and Books: the second createIfMissing has neither replaced the file nor
    // seeded it again.
    EXPECT_EQ(ModelContainer::open(file)->mainContext().categories().size(), 9u);
    std::filesystem::remove_all(folder);
}

TEST_F(MaintenanceTest, ASecondLaunchChangesAndSavesNothing) {
    // Gives the first launch an amount to migrate, so the second one can show that the finished
    // work is not repeated.
    addLegacyExpense(10.5);
    runStartUp();
    ASSERT_FALSE(context().hasChanges());
    const int notifications = m_notifications;
    runStartUp();
    EXPECT_EQ(m_notifications, notifications);
    EXPECT_EQ(context().categories().size(), 8u);
}

TEST_F(MaintenanceTest, DeletedDefaultsComeBackAtTheNextLaunch) {
    runStartUp();
    // A copy, because removing categories changes the context's own list during the loop.
    const std::vector<CategoryRef> seeded = context().categories();
    for (const CategoryRef& category : seeded) {
        context().remove(category);
    }
    context().save();
    // Seeding goes by the empty list of categories and not by whether it ran before, so a user who
    // deletes all of them finds the defaults again.
    runStartUp();
    EXPECT_EQ(context().categories().size(), 8u);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(MaintenanceTest, NothingToDoLeavesOtherUnsavedChangesUnsaved) {
    // An unsaved category is enough to prevent seeding, and its name is no alias. The expense
    // below already has its cents, so none of the three steps finds work.
    addCategory("Groceries", std::nullopt);
    auto expense = makeExpense(4.2, Date(1'690'000'000.0), "", nullptr, Date(1'690'000'000.0));
    context().insert(expense);
    migrateAmounts(context());
    seedIfNeeded(context());
    migrateCategories(context());
    EXPECT_TRUE(context().hasChanges()) << "a step without changes must not save";
    // The rollback makes both records vanish, which proves that no step has saved them along the
    // way.
    context().rollback();
    EXPECT_TRUE(context().categories().empty());
    EXPECT_TRUE(context().expenses().empty());
}

TEST_F(MaintenanceTest, CategoriesStoredWithoutKeysGainTheirKeyAndEnglishName) {
    // The first two fields are stored, the last two expected after the migration. An absent key
    // and an empty key are different values here: the first may be filled, the second stays.
    const struct {
        const char* name;
        std::optional<std::string> key;
        const char* expectedName;
        std::optional<std::string> expectedKey;
    } cases[] = {
        {"Еда", std::nullopt, "Food", "Food"},
        {"Связь", std::nullopt, "Phone", "Phone"},
        // A user category named exactly like a default is taken for it.
        {"Transport", std::nullopt, "Transport", "Transport"},
        {"food", std::nullopt, "food", std::nullopt},
        {"Food ", std::nullopt, "Food ", std::nullopt},
        {"Groceries", std::nullopt, "Groceries", std::nullopt},
        // A present key, even an empty one, is never touched.
        {"Еда", std::string("Custom"), "Еда", "Custom"},
        {"Дом", std::string(), "Дом", std::string()},
    };
    std::vector<CategoryRef> categories;
    // A distinct sort order for each row keeps the categories in the order of the table.
    std::int64_t order = 0;
    for (const auto& c : cases) {
        categories.push_back(addCategory(c.name, c.key, order++));
    }
    // Saved first, so that a pending change after the migration could come from the migration
    // alone.
    context().save();

    migrateCategories(context());
    EXPECT_FALSE(context().hasChanges());
    for (std::size_t i = 0; i < categories.size(); ++i) {
        EXPECT_EQ(categories[i]->name(), cases[i].expectedName) << cases[i].name;
        EXPECT_EQ(categories[i]->localizationKey(), cases[i].expectedKey) << cases[i].name;
    }
    // Still shown in the interface language through its key.
    EXPECT_EQ(categories[0]->displayName(), "Еда");
}

TEST_F(MaintenanceTest, ExpensesWithoutCentsGainThemAndOthersKeepTheirs) {
    const ExpenseRef legacy = addLegacyExpense(10.5);
    // In binary floating point 19.99 times 100 comes out just below 1999. Cutting off the fraction
    // would give 1998, so the value has to be rounded.
    const ExpenseRef rounding = addLegacyExpense(19.99);
    auto disagreeing = makeExpense(5.0, Date(1'690'000'000.0), "", nullptr, Date(1'690'000'000.0));
    context().insert(disagreeing);
    // Cents that do not match the amount of 5.00. Cents that are present win and are not worked
    // out again.
    disagreeing->setAmountCents(777);
    context().save();

    migrateAmounts(context());
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(legacy->amountCents(), 1050);
    EXPECT_EQ(legacy->amount(), 10.5);
    EXPECT_EQ(rounding->amountCents(), 1999);
    EXPECT_EQ(disagreeing->amountCents(), 777);
    EXPECT_EQ(disagreeing->amount(), 5.0);
}

// The migration visits only records known to lack cents: one that loses them again through a
// rollback is found as well.
TEST_F(MaintenanceTest, ARecordWhoseCentsARollbackTookAwayIsMigratedAgain) {
    const ExpenseRef legacy = addLegacyExpense(10.5);
    context().save();
    // The record gains its cents without a save, and the rollback below takes it back to the
    // stored state, which has none. If the migration had dropped it from its records to visit, it
    // would stay without cents.
    legacy->setAmountCents(1050);
    context().rollback();
    ASSERT_FALSE(legacy->amountCents());

    migrateAmounts(context());
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(legacy->amountCents(), 1050);
    // A second run right after finds nothing more to do.
    migrateAmounts(context());
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(MaintenanceTest, AFailedSaveIsIgnoredAndTheLaunchGoesOn) {
    addLegacyExpense(2.5);
    context().save();
    // The expense is in the store by now; from here on the saves of the launch steps fail.
    m_container->refuseWritesForTesting(true);

    EXPECT_NO_THROW(runStartUp());
    // The work is done in memory even though it could not be stored: eight categories, and 2.5
    // turned into 250 cents.
    EXPECT_EQ(context().categories().size(), 8u);
    EXPECT_EQ(context().expenses().front()->amountCents(), 250);
    EXPECT_TRUE(context().hasChanges());

    // The changes stay pending and reach the store with the next save that succeeds.
    m_container->refuseWritesForTesting(false);
    context().save();
    // A rollback returns to what is stored, so categories and cents that are still there
    // afterwards must have been written by the save above.
    context().rollback();
    EXPECT_EQ(context().categories().size(), 8u);
    EXPECT_EQ(context().expenses().front()->amountCents(), 250);
}

TEST_F(MaintenanceTest, AnOlderStoreIsBroughtUpToDateInOneLaunch) {
    // Two defaults under their Russian names and an expense without cents: both migrations have
    // work in the same launch, while seeding has none.
    addCategory("Еда", std::nullopt, 0);
    addCategory("Транспорт", std::nullopt, 1);
    addLegacyExpense(3.75);
    context().save();

    runStartUp();
    const auto& categories = context().categories();
    ASSERT_EQ(categories.size(), 2u) << "a store with categories is not seeded";
    EXPECT_EQ(categories[0]->name(), "Food");
    EXPECT_EQ(categories[1]->localizationKey(), std::optional<std::string>("Transport"));
    EXPECT_EQ(context().expenses().front()->amountCents(), 375);
    EXPECT_FALSE(context().hasChanges());
}

TEST(MaintenanceOnDisk, ADamagedAmountWithoutCentsIsLeftAlone) {
    // The process id keeps test processes that run side by side apart; a folder left from an
    // earlier process with the same id is cleared first.
    const auto directory =
        std::filesystem::temp_directory_path() / ("purslet-seed-" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const auto file = directory / "purslet.sqlite";
    {
        // The block closes the container before the file is changed behind its back, so the later
        // open reads the altered row.
        auto container = ModelContainer::open(file);
        container->mainContext().insert(
            makeExpense(1.0, Date(1'690'000'000.0), "", nullptr, Date(1'690'000'000.0)));
        container->mainContext().save();
    }
    {
        // An amount whose cents do not fit 64 bits, stored before cents were kept.
        SQLite::Database database(file.string(), SQLite::OPEN_READWRITE);
        // 1e300 makes 1e302 cents, while a signed 64-bit number ends near 9.2e18. The migration
        // must notice this before converting, as such a conversion has no defined result in C++.
        database.exec("UPDATE expense SET amount = 1e300, amountCents = NULL");
    }
    auto container = ModelContainer::open(file);
    ModelContext& context = container->mainContext();
    ASSERT_EQ(context.expenses().size(), 1u);
    EXPECT_NO_THROW(migrateAmounts(context));
    EXPECT_FALSE(context.expenses().front()->amountCents().has_value());
    // Without stored cents and with an amount that cannot be turned into any, cents() answers 0,
    // so a sum can still be formed.
    EXPECT_EQ(context.expenses().front()->cents(), 0);
    EXPECT_FALSE(context.hasChanges());
    // Closes the database before its folder is deleted; the context reference must not be used
    // from here on.
    container.reset();
    std::filesystem::remove_all(directory);
}

} // namespace
} // namespace purslet
