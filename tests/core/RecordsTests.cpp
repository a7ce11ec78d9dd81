/*
 * Checks expense and category records that are in no store, and the texts of store errors. One
 * table of amounts drives both the bare conversion to cents and the editing of an expense, so the
 * two are held to the same rounding and the same refusals. The Russian fixture installs its own
 * settings and the test resource directory. Its tests then read category names and error
 * sentences, which follow the language set at the time of the call.
 */
#include "Localization/L10n.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/StoreError.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace purslet;

namespace {

struct CentsCase {
    const char* name;
    double amount;
    // The cents expected, or nullopt where the amount has no int64 value in cents and must be
    // refused.
    std::optional<std::int64_t> cents;
};

// The one rounding rule: x100 in double precision, halves away from zero, int64 or nothing.
const CentsCase kCentsCases[] = {
    {"third decimal rounds up", 12.345, 1235},
    {"just below a cent rounds to it", 19.99, 1999}, // 1998.9999...
    {"just below a half rounds down", 1.005, 100},   // 100.4999...
    {"half away from zero", 0.125, 13},
    {"negative half away from zero", -0.125, -13},
    {"whole", 10.5, 1050},
    {"zero", 0.0, 0},
    {"negative zero", -0.0, 0},
    {"not a number", std::nan(""), std::nullopt},
    {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
    {"overflows to infinity", std::numeric_limits<double>::max(), std::nullopt},
    {"exactly 2^63 cents does not fit", 9.2233720368547758e16, std::nullopt},
    {"-2^63 cents fits", -9.2233720368547758e16, std::numeric_limits<std::int64_t>::min()},
    {"largest double below 2^63 cents", 9.2233720368547748e16, 9223372036854774784},
};

TEST(RecordsTest, CentsFromAmount) {
    for (const auto& c : kCentsCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centsFromAmount(c.amount), c.cents);
    }
}

// An edited amount keeps the float and its cents exactly as the initialiser does.
TEST(RecordsTest, EditedAmountSetsItsCentsAsTheInitialiserDoes) {
    for (const auto& c : kCentsCases) {
        SCOPED_TRACE(c.name);
        Expense expense(1.0, Date(0), "", nullptr, Date(0));
        // The constructor has already stored 100 cents for 1.0. Clearing them shows that the cents
        // read below were written by setAmount, and gives the refused case a state that differs
        // from a fresh record.
        expense.setAmountCents(std::nullopt);
        if (c.cents) {
            expense.setAmount(c.amount);
            EXPECT_EQ(expense.amountCents(), Expense(c.amount, Date(0), "", nullptr, Date(0)).amountCents());
            EXPECT_EQ(expense.amountCents(), c.cents);
            // -0.0 compares equal to 0.0, so the comparison of amounts alone would miss a lost
            // sign. The sign bit shows that the amount is kept as given, although its cents are
            // plain 0.
            EXPECT_EQ(std::signbit(expense.amount()), std::signbit(c.amount));
            EXPECT_EQ(expense.amount(), c.amount);
        } else {
            // The check has to come before any assignment in setAmount: after the exception the
            // expense must still hold 1.0 and its cleared cents, not half of an edit.
            EXPECT_THROW(expense.setAmount(c.amount), std::domain_error);
            EXPECT_EQ(expense.amount(), 1.0); // refused: nothing changed
            EXPECT_EQ(expense.amountCents(), std::nullopt);
        }
    }
}

TEST(RecordsTest, ARecordOutsideAStoreTakesEveryEdit) {
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(1), "Food");
    Expense expense(1.0, Date(10), "a", nullptr, Date(20));
    expense.setDate(Date(30));
    expense.setNote("b");
    expense.setCategory(food);
    EXPECT_EQ(expense.date(), Date(30));
    EXPECT_EQ(expense.note(), "b");
    EXPECT_EQ(expense.category(), food);
    EXPECT_EQ(expense.createdAt(), Date(20));
    EXPECT_EQ(food->expenseCount(), 0u); // counted once both are in a store
}

TEST(RecordsTest, ExpenseStoresAmountAndItsCents) {
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(1), "Food");
    Expense expense(12.345, Date(100.5), "lunch", food, Date(200.25));
    EXPECT_EQ(expense.amount(), 12.345);
    EXPECT_EQ(expense.amountCents(), 1235);
    EXPECT_EQ(expense.cents(), 1235);
    EXPECT_EQ(expense.date(), Date(100.5));
    EXPECT_EQ(expense.note(), "lunch");
    EXPECT_EQ(expense.category(), food);
    EXPECT_EQ(expense.createdAt(), Date(200.25));
    // A record that no store has taken in has the id 0 and is not live.
    EXPECT_EQ(expense.persistentModelID(), 0);
    EXPECT_FALSE(expense.isLive());
    EXPECT_EQ(food->expenseCount(), 0u); // not counted until both are in a store
}

TEST(RecordsTest, CentsReadAmountOnlyWithoutAmountCents) {
    Expense expense(19.99, Date(0), "", nullptr, Date(0));
    expense.setAmountCents(std::nullopt); // as a record stored before amountCents existed
    EXPECT_EQ(expense.cents(), 1999);
    expense.setAmountCents(5); // present amountCents wins even when it disagrees
    EXPECT_EQ(expense.cents(), 5);
    EXPECT_EQ(expense.amount(), 19.99);

    Expense half(1.005, Date(0), "", nullptr, Date(0));
    // In double precision 1.005 x 100 is a little under 100.5, so the fallback gives 100, the same
    // as the table above, and not the 101 that decimal arithmetic would give.
    half.setAmountCents(std::nullopt);
    EXPECT_EQ(half.cents(), 100);
}

TEST(RecordsTest, AmountWithoutCentsIsRefused) {
    EXPECT_THROW(Expense(std::nan(""), Date(0), "", nullptr, Date(0)), std::domain_error);
    // 1e300 is finite, but its cents are far beyond int64. The constructor throws, so no expense
    // with such an amount comes into being.
    EXPECT_THROW(Expense(1e300, Date(0), "", nullptr, Date(0)), std::domain_error);
}

// The Russian table of the build's resource directory, chosen through the stored setting.
class RecordsInRussianTest : public testing::Test {
  protected:
    void SetUp() override {
        m_settings.setString("appLanguage", "ru");
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        // Called once the settings and the directory are in place, so that anything L10n works out
        // again is based on them.
        L10n::resetForTesting();
    }
    void TearDown() override {
        // m_settings is destroyed with the fixture, so the global pointer to it is cleared first.
        UserSettings::setStandard(nullptr);
        L10n::resetForTesting();
    }
    UserSettings m_settings;
};

TEST_F(RecordsInRussianTest, DisplayNameLooksUpAPresentKeyElseShowsTheName) {
    // Name and key are the same word here, so only a lookup by the key can give the Russian text.
    Category seeded("Food", "🍔", "#F97316", 0, Date(0), "Food");
    EXPECT_EQ(seeded.displayName(), "Еда");
    // Without a key the name is shown as it was typed, even though "Food" has an entry in the
    // table.
    Category own("Food", "🍔", "#F97316", 0, Date(0), std::nullopt);
    EXPECT_EQ(own.displayName(), "Food");
    Category emptyKey("Food", "🍔", "#F97316", 0, Date(0), "");
    EXPECT_EQ(emptyKey.displayName(), L10n::t("")); // presence decides, not emptiness
    // A key that is missing from the table comes back as the key itself. The name "Mine" is not
    // used, because a key is present.
    Category unknownKey("Mine", "🍔", "#F97316", 0, Date(0), "No such key");
    EXPECT_EQ(unknownKey.displayName(), "No such key");
    // Taking the key away from the seeded category switches the same object from the table's text
    // to its own name.
    seeded.setLocalizationKey(std::nullopt);
    EXPECT_EQ(seeded.displayName(), "Food");
}

// One error and its full text in both languages. The English text may end in the technical detail,
// while the Russian text leaves it out.
struct StoreErrorText {
    StoreError::Kind kind;
    StoreError::Cause cause;
    const char* english;
    const char* russian;
};

// One sentence per cause, after "could not be saved" for a save. The technical detail only where
// there is no sentence for the cause, and never inside Russian text.
const StoreErrorText kStoreErrorTexts[] = {
    {StoreError::Kind::notADatabase, StoreError::Cause::damaged,
     "The database file is damaged or is not a Purslet database.",
     "Файл базы данных повреждён или не является базой данных Purslet."},
    {StoreError::Kind::newerVersion, StoreError::Cause::newerVersion,
     "The database was created by a newer version of the app.",
     "База данных создана более новой версией приложения."},
    {StoreError::Kind::openFailed, StoreError::Cause::noPermission,
     "Permission to use the database file was denied.", "Нет прав на доступ к файлу базы данных."},
    {StoreError::Kind::openFailed, StoreError::Cause::readOnly,
     "The database file or its folder is read-only.",
     "Файл базы данных или его папка доступны только для чтения."},
    {StoreError::Kind::openFailed, StoreError::Cause::diskFull, "There is not enough free space on the disk.",
     "На диске недостаточно свободного места."},
    {StoreError::Kind::openFailed, StoreError::Cause::inUse,
     "The database is in use by another Purslet window.", "База данных используется другим окном Purslet."},
    {StoreError::Kind::openFailed, StoreError::Cause::other,
     "The database file could not be opened. (disk I/O error)", "Не удалось открыть файл базы данных."},
    {StoreError::Kind::saveFailed, StoreError::Cause::diskFull,
     "The changes could not be saved. There is not enough free space on the disk.",
     "Не удалось сохранить изменения. На диске недостаточно свободного места."},
    {StoreError::Kind::saveFailed, StoreError::Cause::noPermission,
     "The changes could not be saved. Permission to use the database file was denied.",
     "Не удалось сохранить изменения. Нет прав на доступ к файлу базы данных."},
    {StoreError::Kind::saveFailed, StoreError::Cause::readOnly,
     "The changes could not be saved. The database file or its folder is read-only.",
     "Не удалось сохранить изменения. Файл базы данных или его папка доступны только для чтения."},
    {StoreError::Kind::saveFailed, StoreError::Cause::other,
     "The changes could not be saved. (disk I/O error)", "Не удалось сохранить изменения."},
};

TEST_F(RecordsInRussianTest, StoreErrorDescriptionIsOneSentencePerCauseWithoutTechnicalDetail) {
    for (const auto& c : kStoreErrorTexts) {
        SCOPED_TRACE(c.english);
        // One error object is read in both languages, which shows that the sentence is chosen when
        // description() is called and not when the error is made. The detail passed in stays
        // available through detail(), whether or not the sentence includes it.
        const StoreError error(c.kind, c.cause, "disk I/O error");
        m_settings.setString("appLanguage", "ru");
        EXPECT_EQ(error.description(), c.russian);
        m_settings.setString("appLanguage", "en");
        EXPECT_EQ(error.description(), c.english);
        EXPECT_EQ(error.detail(), "disk I/O error");
        EXPECT_EQ(error.isSaveFailure(), c.kind == StoreError::Kind::saveFailed);
    }
    // The two-argument form takes its cause from the kind.
    EXPECT_EQ(StoreError(StoreError::Kind::notADatabase, "x").cause(), StoreError::Cause::damaged);
    // A newer version names its own cause. A failed save can have several, so without one given it
    // falls back to other.
    EXPECT_EQ(StoreError(StoreError::Kind::newerVersion, "x").cause(), StoreError::Cause::newerVersion);
    EXPECT_EQ(StoreError(StoreError::Kind::saveFailed, "x").cause(), StoreError::Cause::other);
}

} // namespace
