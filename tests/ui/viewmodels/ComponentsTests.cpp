#include "Views/Components/ExpenseRowValues.h"

#include "Support/Localization/L10n.h"
#include "Support/UserSettings.h"

#include <gtest/gtest.h>

namespace purslet {
namespace {

class ExpenseRowValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UserSettings::setStandard(&m_settings);
        L10n::setBundleDirectory(PURSLET_TEST_RESOURCE_DIR);
    }
    void TearDown() override { UserSettings::setStandard(nullptr); }
    UserSettings m_settings;
};

TEST_F(ExpenseRowValuesTest, UncategorisedExpenseInBothLanguages) {
    const Expense expense(12.5, Date(1.7e9), "", nullptr, Date(1.7e9));
    struct Case {
        const char* language;
        const char* name;
        const char* amount;
    };
    for (const Case& c : {Case{"en", "Uncategorized", "12.50 €"}, Case{"ru", "Без категории", "12,50 €"}}) {
        m_settings.setString("appLanguage", c.language);
        const ExpenseRowValues values = ExpenseRowValues::of(expense);
        EXPECT_EQ(values.emoji, QString::fromUtf8("📦"));
        EXPECT_EQ(values.name, QString::fromUtf8(c.name)) << c.language;
        EXPECT_EQ(values.amountText, QString::fromUtf8(c.amount)) << c.language;
        EXPECT_EQ(values.color, QColor(0x94, 0xA3, 0xB8));
    }
}

TEST_F(ExpenseRowValuesTest, CategorisedExpenseUsesCategoryLook) {
    m_settings.setString("appLanguage", "ru");
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(0), std::string("Food"));
    const Expense expense(0.05, Date(1.7e9), "lunch", food, Date(1.7e9));
    const ExpenseRowValues values = ExpenseRowValues::of(expense);
    EXPECT_EQ(values.name, QString::fromUtf8("Еда"));
    EXPECT_EQ(values.emoji, QString::fromUtf8("🍔"));
    EXPECT_EQ(values.note, QStringLiteral("lunch"));
    EXPECT_EQ(values.color, QColor(0xF9, 0x73, 0x16));
}

} // namespace
} // namespace purslet
