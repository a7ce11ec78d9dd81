#include "Views/Expenses/ExpenseListModel.h"
#include "Views/Expenses/ExpensesViewModel.h"

#include "Platform/StoreLoading.h"
#include "Store/ModelContext.h"
#include "harness/TestApp.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace purslet {
namespace {

// A store opened as the app opens it: the shown month (March 2025) at once, the rest later.
// Screens of months not loaded yet must show those months whole, never a partial total.
class StartupLoadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QVariantList stored;
        auto add = [&](double amount, double date, const QString& note) {
            stored << QVariantMap{{QStringLiteral("amount"), amount},
                                  {QStringLiteral("date"), date},
                                  {QStringLiteral("note"), note}};
        };
        // March 2025 (shown), the five months before it, and a year earlier.
        add(10.00, m_app.localDate(2025, 3, 10, 12, 0, 0), QStringLiteral("march"));
        add(2.50, m_app.localDate(2025, 1, 5, 12, 0, 0), QStringLiteral("january"));
        add(1.25, m_app.localDate(2024, 3, 1, 9, 0, 0), QStringLiteral("old 1"));
        add(3.75, m_app.localDate(2024, 3, 20, 18, 0, 0), QStringLiteral("old 2"));
        m_app.reset(
            {{QStringLiteral("language"), QStringLiteral("en")}, {QStringLiteral("storedExpenses"), stored}});
        m_model = std::make_unique<ExpensesViewModel>();
        m_model->setEnvironment(m_app.environment());
    }
    void TearDown() override { m_model.reset(); }

    ModelContext& context() { return m_app.container().mainContext(); }
    QStringList notes() {
        ExpenseListModel& list = *m_model->expenses();
        QStringList result;
        for (int row = 0; row < list.rowCount(); ++row)
            result << list.data(list.index(row), ExpenseListModel::NoteRole).toString();
        return result;
    }

    TestApp m_app;
    std::unique_ptr<ExpensesViewModel> m_model;
};

TEST_F(StartupLoadingTest, TheShownMonthIsWholeBeforeTheRestIsLoaded) {
    ASSERT_FALSE(context().isFullyLoaded());
    EXPECT_EQ(notes(), QStringList{QStringLiteral("march")});
    EXPECT_EQ(m_model->totalCents(), 1000);
    EXPECT_EQ(context().expenseCount(), 4u);
    EXPECT_FALSE(context().isFullyLoaded());
}

TEST_F(StartupLoadingTest, AMonthNotLoadedYetShowsAllItsRowsAndItsWholeTotal) {
    ASSERT_FALSE(context().isFullyLoaded());
    QSignalSpy totals(m_model.get(), &ExpensesViewModel::totalsChanged);
    m_model->setMonth(m_app.localDate(2024, 3, 1, 0, 0, 0));
    EXPECT_EQ(notes(), (QStringList{QStringLiteral("old 2"), QStringLiteral("old 1")}));
    EXPECT_EQ(m_model->totalCents(), 500);
    EXPECT_EQ(totals.count(), 1) << "one change of totals, straight to the whole month's";
}

TEST_F(StartupLoadingTest, TheBackgroundLoadMergesTheRestAndScreensFollow) {
    StoreLoading loading(context());
    QSignalSpy finished(&loading, &StoreLoading::finished);
    loading.start();
    ASSERT_FALSE(context().isFullyLoaded()) << "merged on the event loop, not in start()";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(context().isFullyLoaded());
    EXPECT_EQ(notes(), QStringList{QStringLiteral("march")});
    EXPECT_EQ(m_model->totalCents(), 1000);
    m_model->setMonth(m_app.localDate(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(notes(), QStringList{QStringLiteral("january")});
    EXPECT_EQ(m_model->totalCents(), 250);
}

} // namespace
} // namespace purslet
