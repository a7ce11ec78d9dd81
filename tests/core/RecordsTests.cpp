#include "Models/Category.h"
#include "Models/Expense.h"
#include "Store/StoreError.h"
#include "Support/Localization/L10n.h"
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
    half.setAmountCents(std::nullopt);
    EXPECT_EQ(half.cents(), 100);
}

TEST(RecordsTest, AmountWithoutCentsIsRefused) {
    EXPECT_THROW(Expense(std::nan(""), Date(0), "", nullptr, Date(0)), std::domain_error);
    EXPECT_THROW(Expense(1e300, Date(0), "", nullptr, Date(0)), std::domain_error);
}

// The Russian table of the build's resource directory, chosen through the stored setting.
class RecordsInRussianTest : public testing::Test {
  protected:
    void SetUp() override {
        m_settings.setString("appLanguage", "ru");
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
        L10n::resetForTesting();
    }
    void TearDown() override {
        UserSettings::setStandard(nullptr);
        L10n::resetForTesting();
    }
    UserSettings m_settings;
};

TEST_F(RecordsInRussianTest, DisplayNameLooksUpAPresentKeyElseShowsTheName) {
    Category seeded("Food", "🍔", "#F97316", 0, Date(0), "Food");
    EXPECT_EQ(seeded.displayName(), "Еда");
    Category own("Food", "🍔", "#F97316", 0, Date(0), std::nullopt);
    EXPECT_EQ(own.displayName(), "Food");
    Category emptyKey("Food", "🍔", "#F97316", 0, Date(0), "");
    EXPECT_EQ(emptyKey.displayName(), L10n::t("")); // presence decides, not emptiness
    Category unknownKey("Mine", "🍔", "#F97316", 0, Date(0), "No such key");
    EXPECT_EQ(unknownKey.displayName(), "No such key");
    seeded.setLocalizationKey(std::nullopt);
    EXPECT_EQ(seeded.displayName(), "Food");
}

TEST_F(RecordsInRussianTest, StoreErrorDescriptionIsTranslatedLeadAndSQLiteText) {
    EXPECT_EQ(StoreError(StoreError::Kind::saveFailed, "disk I/O error").description(),
              "Не удалось сохранить изменения. (disk I/O error)");
    EXPECT_EQ(StoreError(StoreError::Kind::newerVersion, "").description(),
              "База данных создана более новой версией приложения.");
    EXPECT_EQ(StoreError(StoreError::Kind::notADatabase, "file is not a database").description(),
              "Этот файл не является базой данных Purslet. (file is not a database)");
    m_settings.setString("appLanguage", "en");
    EXPECT_EQ(StoreError(StoreError::Kind::openFailed, "unable to open database file").description(),
              "The database file could not be opened. (unable to open database file)");
}

} // namespace
