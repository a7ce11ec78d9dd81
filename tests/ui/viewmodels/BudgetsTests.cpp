// Budgets on screen: the figures under the month total for a table of months, budgets and
// expenses in both languages, the Budgets screen's editor and its refusals, the category
// editor's budget, and the banner a save gives once per threshold, budget and month.
#include "AppEnvironment.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"
#include "Views/Analysis/AnalysisSliceModel.h"
#include "Views/Analysis/AnalysisViewModel.h"
#include "Views/Budgets/BudgetSummaryViewModel.h"
#include "Views/Charts/BarChart.h"
#include "Views/Budgets/BudgetsViewModel.h"
#include "Views/CategoryEditor/CategoryEditorViewModel.h"
#include "harness/TestApp.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace purslet {
namespace {

// The fixture has no SetUp, so a test must call start or m_app.reset before it uses the
// environment. The helpers take budgets in cents and expenses in whole currency units: 30000 and
// 300 are the same sum.
class BudgetsTest : public ::testing::Test {
  protected:
    // Resets the whole app, so a loop over languages begins each pass without the budgets and
    // expenses of the last one. Take environment() and build view models again after each call
    // rather than keeping them across it.
    void start(const QString& language, double now) {
        m_app.reset({{QStringLiteral("language"), language}, {QStringLiteral("now"), now}});
    }
    AppEnvironment& environment() { return *m_app.environment(); }
    ModelContext& context() { return m_app.container().mainContext(); }
    // Noon keeps the moment well inside the named local day, so an hour's shift cannot move it
    // into a neighbouring day or month. Tests evaluate this as an argument of start, so it must
    // also work before the reset.
    double at(int year, int month, int day) { return m_app.localDate(year, month, day, 12, 0, 0); }

    // Sets a budget as Settings does, on that day.
    void setBudget(double day, qint64 key, std::int64_t cents, CarryOver mode = CarryOver::none) {
        // The set call takes no date; the month a budget starts in comes from the app's clock. The
        // clock is therefore moved to the wanted day and put back, which is how a test gives a
        // past month its budget.
        const double now = m_app.now();
        m_app.setNow(day);
        // Key 0 stands for the overall budget, any other key for a category. The call returns an
        // error on failure, so a false result is success. A failed ASSERT ends this helper, not
        // the test that called it.
        ASSERT_FALSE(environment().budgets()->set(key ? BudgetKey::of(key) : BudgetKey::overall(), cents, mode));
        m_app.setNow(now);
    }
    // Adds the expense through the harness without the warning check that saveExpense sets off.
    // The amount is in currency units and may be negative for a refund.
    qint64 spend(double amount, double date, qint64 category = 0) {
        QVariantMap fields{{QStringLiteral("amount"), amount}, {QStringLiteral("date"), date}};
        // With 0 the field is left out altogether, which gives an uncategorised expense.
        if (category)
            fields.insert(QStringLiteral("category"), category);
        return m_app.addExpense(fields).value(QStringLiteral("id")).toLongLong();
    }
    qint64 category(const QString& name) {
        return m_app.addCategory({{QStringLiteral("name"), name}, {QStringLiteral("colorHex"), QStringLiteral("#10B981")}})
            .value(QStringLiteral("id"))
            .toLongLong();
    }
    // Looks the record up anew in the context on each call and gives null for an unknown identity.
    // Callers pass identities that spend has just returned and use the result without a null test.
    ExpenseRef expense(qint64 id) {
        for (const ExpenseRef& candidate : context().expenses())
            if (candidate->persistentModelID() == id)
                return candidate;
        return nullptr;
    }
    // An expense saved as the add form saves it.
    void saveExpense(double amount, double date, qint64 categoryId = 0) {
        // Unlike spend, this goes through saveChange, the step after which a budget warning can
        // appear. The warning tests depend on that difference.
        ExpenseRef record = makeExpense(amount, Date(date), std::string_view(), CategoryRef(), Date(date));
        context().insert(record);
        // The category is set after the insert, on the record the context already holds. An
        // identity that matches no category leaves the expense uncategorised.
        for (const CategoryRef& candidate : context().categories())
            if (candidate->persistentModelID() == categoryId)
                record->setCategory(candidate);
        ASSERT_FALSE(environment().saveChange().has_value());
    }

    TestApp m_app;
};

// The using declarations make the protected helpers public. The history lambdas need this: they
// run in a class derived by TEST_F, and C++ lets a derived class reach protected members only
// through its own type, not through a BudgetSummaryTableTest reference.
class BudgetSummaryTableTest : public BudgetsTest {
  public:
    using BudgetsTest::at;
    using BudgetsTest::category;
    using BudgetsTest::expense;
    using BudgetsTest::setBudget;
    using BudgetsTest::spend;
    using BudgetsTest::context;
};

// What the month shows, given what happened before.
struct SummaryCase {
    const char* name;
    // The month the summary is asked for. Today stays 20 March 2025 in each case, so February is a
    // past month, March the current one and April a future one.
    int shownYear, shownMonth;
    // Runs once per language on a freshly reset app, so it must set up everything the case needs
    // and may not count on an earlier case.
    std::function<void(BudgetSummaryTableTest&)> history;
    const char* en;
    const char* ru;
    const char* amountEn; // the amount with what it carried
};

// The form of the line depends on the month: the current month shows what is left with days and a
// daily sum, or the overspend alone; a past month shows spent against budget; a future month shows
// the budget. Expected texts are compared exactly, including separators and the minus sign.
TEST_F(BudgetSummaryTableTest, TheLineUnderTheMonthTotalInBothLanguages) {
    // Today is 20 March 2025: 12 days of March are left, today included.
    const std::vector<SummaryCase> cases = {
        {"left, per day rounded down", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // 300.00 − 140.00 leaves 160.00, and 160.00 / 12 days = 13.333, shown as 13.33.
             t.setBudget(t.at(2025, 3, 1), 0, 30000);
             t.spend(140, t.at(2025, 3, 2));
         },
         "160.00 € left · 12 days · 13.33 € a day", "Осталось 160,00 € · 12 дн. · 13,33 € в день", "300.00 €"},
        {"over in the warning colour", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // 340.00 spent against 300.00 is 40.00 over; the days and the daily sum disappear
             // because nothing is left to share out.
             t.setBudget(t.at(2025, 3, 1), 0, 30000);
             t.spend(340, t.at(2025, 3, 2));
         },
         "40.00 € over", "Перерасход 40,00 €", "300.00 €"},
        {"a refund counts as in the month total", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // The refund lowers what was spent: 200.00 − 60.00 = 140.00, so the line is the same
             // as in the first case.
             t.setBudget(t.at(2025, 3, 1), 0, 30000);
             t.spend(200, t.at(2025, 3, 2));
             t.spend(-60, t.at(2025, 3, 3));
         },
         "160.00 € left · 12 days · 13.33 € a day", "Осталось 160,00 € · 12 дн. · 13,33 € в день", "300.00 €"},
        {"a past month: spent against the budget", 2025, 2,
         [](BudgetSummaryTableTest& t) {
             t.setBudget(t.at(2025, 2, 1), 0, 30000);
             t.spend(340, t.at(2025, 2, 10));
         },
         "340.00 € of 300.00 € · 40.00 € over", "340,00 € из 300,00 € · Перерасход 40,00 €", "300.00 €"},
        {"a future month: the budget alone", 2025, 4,
         [](BudgetSummaryTableTest& t) {
             // A budget set in March goes on applying in April. The 10.00 already dated in April
             // does not appear, as a future month shows no spending.
             t.setBudget(t.at(2025, 3, 1), 0, 30000);
             t.spend(10, t.at(2025, 4, 2));
         },
         "Budget: 300.00 €", "Бюджет: 300,00 €", "300.00 €"},
        {"carry what was left, over two months", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             t.setBudget(t.at(2025, 1, 1), 0, 30000, CarryOver::left);
             t.spend(280, t.at(2025, 1, 5)); // 20 left
             t.spend(275, t.at(2025, 2, 5)); // 320 available, 45 left
             // March has 300.00 + 45.00 = 345.00 available; 45.00 spent leaves 300.00, or 25.00
             // for each of the 12 days.
             t.spend(45, t.at(2025, 3, 5));
         },
         "300.00 € left · 12 days · 25.00 € a day", "Осталось 300,00 € · 12 дн. · 25,00 € в день",
         "300.00 € + 45.00 € carried"},
        {"carry what was left: an overspend is not taken over", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // February ends at −50.00. With CarryOver::left a negative remainder counts as
             // nothing, so March starts with its plain 300.00 and the amount shows no carried
             // part.
             t.setBudget(t.at(2025, 2, 1), 0, 30000, CarryOver::left);
             t.spend(350, t.at(2025, 2, 5));
         },
         "300.00 € left · 12 days · 25.00 € a day", "Осталось 300,00 € · 12 дн. · 25,00 € в день", "300.00 €"},
        {"carry left and overspent takes the overspend off", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // February ends at −45.00 and this mode passes it on: 300.00 − 45.00 = 255.00, and
             // 255.00 / 12 = 21.25 a day.
             t.setBudget(t.at(2025, 2, 1), 0, 30000, CarryOver::leftAndOverspent);
             t.spend(345, t.at(2025, 2, 5));
         },
         "255.00 € left · 12 days · 21.25 € a day", "Осталось 255,00 € · 12 дн. · 21,25 € в день",
         "300.00 € − 45.00 € carried"},
        {"a budget changed this month leaves February as it was", 2025, 2,
         [](BudgetSummaryTableTest& t) {
             // Set on 10 January, the budget still counts for February; the version from March
             // starts in March and must not reach back.
             t.setBudget(t.at(2025, 1, 10), 0, 30000);
             t.setBudget(t.at(2025, 3, 10), 0, 50000);
             t.spend(100, t.at(2025, 2, 5));
         },
         "100.00 € of 300.00 €", "100,00 € из 300,00 €", "300.00 €"},
        {"an old expense edited changes what every later month carried", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // Before the edit January leaves 10.00 and February 310.00 − 300.00 = 10.00. After it
             // both leave 50.00, so March has 350.00. 350.00 / 12 = 29.166 is shown as 29.16,
             // which proves the daily sum is cut and not rounded up.
             t.setBudget(t.at(2025, 1, 1), 0, 30000, CarryOver::left);
             const qint64 old = t.spend(290, t.at(2025, 1, 5));
             t.spend(300, t.at(2025, 2, 5));
             t.expense(old)->setAmount(250); // January leaves 50, February then 50
             ASSERT_FALSE(t.context().trySave());
         },
         "350.00 € left · 12 days · 29.16 € a day", "Осталось 350,00 € · 12 дн. · 29,16 € в день",
         "300.00 € + 50.00 € carried"},
        {"an old expense deleted changes what every later month carried", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // With the extra 30.00 February would be 30.00 overspent and March would lose it.
             // Removing that expense brings February to exactly zero, so no carried part is shown.
             t.setBudget(t.at(2025, 2, 1), 0, 30000, CarryOver::leftAndOverspent);
             t.spend(300, t.at(2025, 2, 5));
             const qint64 extra = t.spend(30, t.at(2025, 2, 6));
             t.context().remove(t.expense(extra));
             ASSERT_FALSE(t.context().trySave());
         },
         "300.00 € left · 12 days · 25.00 € a day", "Осталось 300,00 € · 12 дн. · 25,00 € в день", "300.00 €"},
        {"a category's budget does not take the overall one's place", 2025, 3,
         [](BudgetSummaryTableTest& t) {
             // Food is 10.00 over its own 50.00, yet the line speaks of the overall budget: 60.00
             // + 80.00 = 140.00 of 300.00. An expense with a category counts towards the overall
             // budget too.
             const qint64 food = t.category("Food");
             t.setBudget(t.at(2025, 3, 1), food, 5000);
             t.setBudget(t.at(2025, 3, 1), 0, 30000);
             t.spend(60, t.at(2025, 3, 2), food);
             t.spend(80, t.at(2025, 3, 2));
         },
         "160.00 € left · 12 days · 13.33 € a day", "Осталось 160,00 € · 12 дн. · 13,33 € в день", "300.00 €"},
    };
    for (const SummaryCase& entry : cases) {
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(std::string(entry.name) + " / " + language);
            start(QString::fromLatin1(language), at(2025, 3, 20));
            entry.history(*this);
            // Built after the history, so the summary computes its figures from a finished state;
            // the next test covers changes made while it is already showing.
            BudgetSummaryViewModel summary;
            summary.setEnvironment(&environment());
            summary.setMonth(at(entry.shownYear, entry.shownMonth, 1));
            ASSERT_TRUE(summary.hasBudget());
            EXPECT_FALSE(summary.loading());
            const bool en = std::string_view(language) == "en";
            EXPECT_EQ(summary.lineText().toStdString(), en ? entry.en : entry.ru);
            if (en) {
                EXPECT_EQ(summary.amountText().toStdString(), entry.amountEn);
            }
            // The expected flag is read from the English text: it must be set exactly when the
            // line contains "over". A new case whose English line used that word in another sense
            // would break this check.
            EXPECT_EQ(summary.over(), std::string_view(entry.en).find("over") != std::string_view::npos);
        }
    }
}

// Keeps one summary alive through a new rule, a new expense and a removed budget, with no second
// setMonth, so each new line has to come from the summary following the store.
TEST_F(BudgetsTest, PlannedRecurringExpensesComeOffWhatIsLeftAndTheSummaryFollowsChanges) {
    start("en", at(2025, 3, 20));
    setBudget(at(2025, 3, 1), 0, 30000);
    spend(100, at(2025, 3, 2));
    BudgetSummaryViewModel summary;
    summary.setEnvironment(&environment());
    summary.setMonth(at(2025, 3, 1));
    // Attached after setMonth, so the first computation is not counted.
    QSignalSpy changed(&summary, &BudgetSummaryViewModel::figuresChanged);
    EXPECT_EQ(summary.lineText(), "200.00 € left · 12 days · 16.66 € a day");
    // Nineteen full days of March lie before the 20th: today counts among the 12 days left, not
    // among those gone.
    EXPECT_DOUBLE_EQ(summary.monthShare(), 19.0 / 31.0);

    RecurrenceRule rent;
    // One payment of 80.00 falls in what remains of March, on the 25th. The rule is added as of
    // the 20th, so the payment is planned and not yet an expense.
    rent.amountCents = 8000;
    rent.start = CalendarDay{2025, 3, 25};
    rent.dayOfMonth = 25;
    ASSERT_FALSE(environment().rules().add(rent, CalendarDay{2025, 3, 20}));
    // 300.00 − 100.00 spent − 80.00 planned = 120.00, or 10.00 a day.
    EXPECT_EQ(summary.lineText(), "120.00 € left · 12 days · 10.00 € a day");
    // Spent and planned money are separate shares of the same 300.00, so a bar can draw them side
    // by side.
    EXPECT_DOUBLE_EQ(summary.spentShare(), 100.0 / 300.0);
    EXPECT_DOUBLE_EQ(summary.plannedShare(), 80.0 / 300.0);

    // 250.00 spent is still under the budget, but the planned 80.00 brings it to 330.00, hence
    // 30.00 over.
    spend(150, at(2025, 3, 19));
    EXPECT_EQ(summary.lineText(), "30.00 € over");
    // One signal at least for the rule and one for the expense; a lower bound lets a single change
    // signal more than once.
    EXPECT_GE(changed.count(), 2);

    // Without an overall budget nothing shows.
    m_app.setNow(at(2025, 3, 20));
    ASSERT_FALSE(environment().budgets()->remove(BudgetKey::overall()));
    EXPECT_FALSE(summary.hasBudget());
    EXPECT_EQ(summary.lineText(), "");
}

TEST_F(BudgetsTest, TheFiguresWaitForAMonthStillLoading) {
    // Resets directly because start has no way to hold back loading. The stored expense lies in
    // January 2024, and its month stays unread until startLoading.
    m_app.reset({{QStringLiteral("language"), QStringLiteral("en")},
                 {QStringLiteral("now"), at(2025, 3, 20)},
                 {QStringLiteral("holdLoading"), true},
                 {QStringLiteral("storedExpenses"),
                  QVariantList{QVariantMap{{QStringLiteral("amount"), 50.0},
                                           {QStringLiteral("date"), m_app.localDate(2024, 1, 10, 12, 0, 0)}}}}});
    // This budget begins in March 2025 and does not reach back to January 2024.
    setBudget(at(2025, 3, 1), 0, 30000);
    BudgetSummaryViewModel summary;
    summary.setEnvironment(&environment());
    summary.setMonth(m_app.localDate(2024, 1, 1, 12, 0, 0));
    // January 2024 had no budget: nothing, whatever is loaded.
    EXPECT_FALSE(summary.hasBudget());
    // Setting a budget with the clock in January 2024 makes that month need its expenses, which
    // are still held back, so the summary turns to loading.
    setBudget(m_app.localDate(2024, 1, 1, 12, 0, 0), 0, 10000);
    EXPECT_TRUE(summary.loading());
    // The line stays empty rather than claim that 0.00 of 100.00 was spent.
    EXPECT_EQ(summary.lineText(), "");
    m_app.startLoading();
    // Loading ends through the event loop, so the test lets it run until the store reports it is
    // loaded, for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_app.storeLoaded(); }, 10000));
    EXPECT_FALSE(summary.loading());
    EXPECT_EQ(summary.lineText(), "50.00 € of 100.00 €");
}

struct AmountCase {
    const char* typed;
    const char* en;
    const char* ru;
};

TEST_F(BudgetsTest, TheBudgetsScreenRefusesBadAmountsWithTheReasonAndSetsFromThisMonth) {
    // The edges of the range: 0.004 is above zero but comes to no whole cent, and 1000000.01 is
    // one cent past the largest amount. Unreadable text gets a reason of its own.
    const std::vector<AmountCase> refused = {
        {"", "Enter an amount.", "Введите сумму."},
        {"0", "The amount must be more than zero.", "Сумма должна быть больше нуля."},
        {"0.004", "The amount must be more than zero.", "Сумма должна быть больше нуля."},
        {"-5", "The amount cannot be negative.", "Сумма не может быть отрицательной."},
        {"12abc", "The amount is not a number.", "Сумма — не число."},
        {"1000000.01", "The amount cannot be more than 1,000,000.", "Сумма не может быть больше 1 000 000."},
    };
    for (const char* language : {"en", "ru"}) {
        start(QString::fromLatin1(language), at(2025, 3, 20));
        const bool en = std::string_view(language) == "en";
        BudgetsViewModel screen;
        screen.setEnvironment(&environment());
        // Identity 0 opens the editor of the overall budget.
        screen.edit(0);
        ASSERT_TRUE(screen.editorOpen());
        // The same open editor takes the texts one after another, so each refusal must replace the
        // previous reason and leave the editor usable.
        for (const AmountCase& entry : refused) {
            SCOPED_TRACE(std::string(language) + " '" + entry.typed + "'");
            screen.setAmountText(QString::fromUtf8(entry.typed));
            EXPECT_FALSE(screen.save());
            EXPECT_EQ(screen.problemText().toStdString(), en ? entry.en : entry.ru);
            EXPECT_TRUE(screen.editorOpen());
            EXPECT_EQ(environment().budgets()->book().plan().versions().size(), 0U);
        }
    }
}

TEST_F(BudgetsTest, TheBudgetsScreenSetsChangesAndRemovesAndKeepsEarlierMonths) {
    start("en", at(2025, 2, 10));
    const qint64 food = category("Food");
    BudgetsViewModel screen;
    screen.setEnvironment(&environment());
    // The overall budget's row comes first and each category's follows, so Food is row 1 below.
    ASSERT_EQ(screen.rows().size(), 2);
    EXPECT_EQ(screen.rows()[0].toMap().value("value").toString(), "None");

    screen.edit(food);
    EXPECT_TRUE(screen.editorTitle().endsWith("Food"));
    EXPECT_FALSE(screen.canRemove());
    // Spaces around the amount are ignored and a comma is accepted as the decimal sign even in
    // English.
    screen.setAmountText(" 120,50 ");
    screen.setCarryOver(int(CarryOver::left));
    ASSERT_TRUE(screen.save());
    EXPECT_FALSE(screen.editorOpen());
    QVariantMap row = screen.rows()[1].toMap();
    EXPECT_EQ(row.value("value").toString(), "120.50 €");
    EXPECT_EQ(row.value("subtitle").toString(), "Carry what was left");
    EXPECT_EQ(row.value("accessibleName").toString(), "Food, 120.50 €, Carry what was left");

    // A month later: a new amount applies from March, February keeps its own.
    m_app.setNow(at(2025, 3, 5));
    screen.edit(food);
    EXPECT_EQ(screen.amountText(), "120.50");
    EXPECT_EQ(screen.carryOver(), int(CarryOver::left));
    screen.setAmountText("200");
    // Saving in a later month adds a version from that month and leaves the earlier one alone.
    // Month numbers are consecutive, so february + 1 is March.
    ASSERT_TRUE(screen.save());
    BudgetBook& book = environment().budgets()->book();
    const MonthNumber february = monthNumber(Date(at(2025, 2, 1)));
    EXPECT_EQ(book.plan().applying(BudgetKey::of(food), february)->amountCents, 12050);
    EXPECT_EQ(book.plan().applying(BudgetKey::of(food), february + 1)->amountCents, 20000);
    // Nothing was spent in February, so its whole 120.50 is carried. The mode was not touched in
    // March; the editor opened with the stored one and saved it again.
    EXPECT_EQ(screen.rows()[1].toMap().value("value").toString(), "200.00 € + 120.50 € carried");

    // "Remove Budget" ends it from this month; February still has its budget.
    screen.edit(food);
    ASSERT_TRUE(screen.canRemove());
    ASSERT_TRUE(screen.removeBudget());
    EXPECT_EQ(screen.rows()[1].toMap().value("value").toString(), "None");
    // Null means no budget applies in that month, while the February version is still found.
    EXPECT_EQ(book.plan().applying(BudgetKey::of(food), february + 1), nullptr);
    EXPECT_EQ(book.plan().applying(BudgetKey::of(food), february)->amountCents, 12050);
    EXPECT_EQ(m_app.haptics().last(), "success");
}

TEST_F(BudgetsTest, AFailedSaveKeepsTheBudgetAsStoredAndSaysWhy) {
    start("en", at(2025, 3, 20));
    setBudget(at(2025, 3, 1), 0, 30000);
    BudgetsViewModel screen;
    screen.setEnvironment(&environment());
    screen.edit(0);
    screen.setAmountText("500");
    // Refused from here on, after the first budget was stored. The failed save must put the book
    // back to 300.00 while the editor stays open with its error shown.
    m_app.refuseWrites(true);
    EXPECT_FALSE(screen.save());
    EXPECT_TRUE(screen.errorShown());
    EXPECT_FALSE(screen.errorMessage().isEmpty());
    EXPECT_EQ(m_app.haptics().last(), "error");
    EXPECT_TRUE(screen.editorOpen());
    EXPECT_EQ(environment().budgets()->book().current(BudgetKey::overall(), Clock::now())->amountCents, 30000);
    EXPECT_EQ(screen.rows()[0].toMap().value("value").toString(), "300.00 €");
}

TEST_F(BudgetsTest, TheCategoryEditorsBudgetIsSavedWithTheCategoryAndGoesWithIt) {
    start("en", at(2025, 3, 20));
    {
        // A bad budget text stops the whole save: the category is not stored without its budget.
        CategoryEditorViewModel editor;
        editor.setEnvironment(&environment());
        editor.load();
        editor.setName("Books");
        editor.setBudgetText("abc");
        editor.save();
        EXPECT_EQ(editor.budgetProblem(), "The amount is not a number.");
        EXPECT_EQ(context().categories().size(), 0U); // nothing saved
        editor.setBudgetText("45");
        // The spy is attached after the refused attempt, so the count covers the successful save
        // alone.
        QSignalSpy finished(&editor, &CategoryEditorViewModel::finished);
        editor.save();
        EXPECT_EQ(finished.count(), 1);
    }
    ASSERT_EQ(context().categories().size(), 1U);
    const PersistentID books = context().categories().front()->persistentModelID();
    BudgetBook& book = environment().budgets()->book();
    EXPECT_EQ(book.current(BudgetKey::of(books), Clock::now())->amountCents, 4500);

    // Editing shows it; deleting the category ends its budget from this month.
    CategoryEditorViewModel editor;
    editor.setEnvironment(&environment());
    editor.setCategoryId(books);
    editor.load();
    EXPECT_EQ(editor.budgetText(), "45.00");
    editor.deleteCategory();
    EXPECT_EQ(book.current(BudgetKey::of(books), Clock::now()), nullptr);
    // The budget began this month and ended this month, so the month before never had one.
    EXPECT_EQ(book.plan().applying(BudgetKey::of(books), monthNumber(Clock::now()) - 1), nullptr);
}

// Food's budget is 100.00, so amounts read as percentages. What has been told is remembered per
// threshold, budget and month; each step below moves one of these while the others stay.
TEST_F(BudgetsTest, ASaveWarnsOncePerThresholdBudgetAndMonth) {
    start("en", at(2025, 3, 20));
    const qint64 food = category("Food");
    setBudget(at(2025, 3, 1), food, 10000);
    BudgetCenter& budgets = *environment().budgets();
    QSignalSpy banner(&budgets, &BudgetCenter::warningChanged);
    // Drops what the setup played, so the lists below hold warnings alone.
    m_app.clearHaptics();

    saveExpense(50, at(2025, 3, 2), food);
    EXPECT_EQ(budgets.warningText(), "");
    // 50.00 + 32.00 = 82%, past the lower threshold for the first time in March.
    saveExpense(32, at(2025, 3, 3), food);
    EXPECT_EQ(budgets.warningText(), "Food: 82% of this month's budget used");
    EXPECT_EQ(m_app.haptics(), QStringList{"warning"});
    // Dismissing hides the text but does not forget the threshold: the next save, at 87%, stays
    // silent.
    budgets.dismissWarning();

    saveExpense(5, at(2025, 3, 4), food); // 87%: told already
    EXPECT_EQ(budgets.warningText(), "");
    saveExpense(20, at(2025, 3, 5), food); // 107%
    EXPECT_EQ(budgets.warningText(), "Food: 107% of this month's budget used");
    budgets.dismissWarning();
    // 127% lies beyond the same upper threshold as 107%, so nothing new is told.
    saveExpense(20, at(2025, 3, 6), food);
    EXPECT_EQ(budgets.warningText(), "");

    // Another month starts afresh; a jump past both thresholds tells the higher one only, once.
    saveExpense(150, at(2025, 4, 2), food);
    EXPECT_EQ(budgets.warningText(), "Food: 150% of this month's budget used");
    budgets.dismissWarning();
    saveExpense(1, at(2025, 4, 3), food);
    EXPECT_EQ(budgets.warningText(), "");
    EXPECT_EQ(m_app.haptics(), (QStringList{"warning", "warning", "warning"}));

    // The banner goes by itself after a few seconds.
    saveExpense(90, at(2025, 5, 3), food);
    EXPECT_FALSE(budgets.warningText().isEmpty());
    // Moves the app's time by the centre's own constant, so the test stays right if the display
    // time changes.
    m_app.advanceTime(BudgetCenter::warningMilliseconds);
    EXPECT_EQ(budgets.warningText(), "");
}

TEST_F(BudgetsTest, ExpensesSavedTogetherGiveOneCombinedBannerInEitherLanguage) {
    for (const char* language : {"en", "ru"}) {
        start(QString::fromLatin1(language), at(2025, 3, 20));
        const qint64 food = category("Food");
        setBudget(at(2025, 3, 1), food, 10000);
        setBudget(at(2025, 3, 1), 0, 20000);
        // Adding through spend does not use up the warnings, so both expenses are still untold
        // when checkSaved gets them together.
        const qint64 a = spend(90, at(2025, 3, 2), food);
        const qint64 b = spend(80, at(2025, 3, 3));
        m_app.clearHaptics();
        BudgetCenter& budgets = *environment().budgets();
        budgets.checkSaved({expense(a), expense(b)});
        const bool en = std::string_view(language) == "en";
        // Overall 90.00 + 80.00 = 170.00 of 200.00 is 85%, Food 90.00 of 100.00 is 90%. The
        // overall line comes first, and the category's name stays as typed in Russian.
        EXPECT_EQ(budgets.warningText().toStdString(),
                  en ? "Overall budget: 85% of this month's budget used\nFood: 90% of this month's budget used"
                     : "Общий бюджет: использовано 85% бюджета этого месяца\nFood: использовано 90% бюджета этого месяца");
        // Two lines in one banner play one haptic, not two.
        EXPECT_EQ(m_app.haptics(), QStringList{"warning"});
        // Told: the same expenses give nothing more.
        budgets.dismissWarning();
        budgets.checkSaved({expense(a), expense(b)});
        EXPECT_EQ(budgets.warningText(), "");
    }
}

TEST_F(BudgetsTest, TheAnalysisShowsEachCategorysBudgetAndTheOverallBudgetOfEachMonth) {
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        start(QString::fromLatin1(language), at(2025, 3, 20));
        const qint64 food = category("Food");
        const qint64 travel = category("Travel");
        // Set in January with CarryOver::left, the overall 500.00 grows month by month with what
        // is unspent.
        setBudget(at(2025, 1, 5), 0, 50000, CarryOver::left);
        setBudget(at(2025, 3, 5), food, 10000);
        spend(400, at(2025, 1, 10), travel); // January leaves 100 for February
        spend(120, at(2025, 3, 2), food);
        spend(30, at(2025, 3, 3), travel);

        AnalysisViewModel analysis;
        analysis.setEnvironment(&environment());
        AnalysisSliceModel& slices = *analysis.slices();
        ASSERT_EQ(slices.count(), 2);
        const auto value = [&](int row, int role) { return slices.data(slices.index(row), role); };
        EXPECT_EQ(value(0, AnalysisSliceModel::NameRole).toString(), "Food");
        EXPECT_TRUE(value(0, AnalysisSliceModel::HasBudgetRole).toBool());
        EXPECT_EQ(value(0, AnalysisSliceModel::BudgetTextRole).toString().toStdString(),
                  std::string_view(language) == "en" ? "120.00 € of 100.00 €" : "120,00 € из 100,00 €");
        EXPECT_TRUE(value(0, AnalysisSliceModel::BudgetOverRole).toBool());
        // 120.00 of 100.00 would be 1.2; the share stops at 1.0 and BudgetOverRole tells the
        // overspend.
        EXPECT_DOUBLE_EQ(value(0, AnalysisSliceModel::BudgetShareRole).toDouble(), 1.0);
        EXPECT_FALSE(value(1, AnalysisSliceModel::HasBudgetRole).toBool());

        // October to March: no budget before January; February took over what January left.
        const QList<qreal> budgets = analysis.monthBudgets();
        ASSERT_EQ(budgets.size(), 6);
        // NaN marks a month without a budget, which a zero could not tell from an empty one. NaN
        // never equals itself, hence isnan.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isnan(budgets[k])) << k;
        EXPECT_EQ(budgets[3], 50000);
        EXPECT_EQ(budgets[4], 60000);
        // January leaves 100.00, February has 600.00 and spends nothing, so March has 500.00 +
        // 600.00 = 1100.00. Travel and Food spending in March does not lower March's own line.
        EXPECT_EQ(budgets[5], 110000);

        // An edit of January moves every later month's line.
        spend(50, at(2025, 1, 11), travel);
        // January now leaves 50.00, so February has 550.00 and March 500.00 + 550.00 = 1050.00.
        EXPECT_EQ(analysis.monthBudgets()[4], 55000);
        EXPECT_EQ(analysis.monthBudgets()[5], 105000);
    }
}

TEST(BudgetBarChart, ALimitIsALineAcrossItsBarAndTheMarksReachIt) {
    BarChart chart;
    chart.setSize(QSizeF(300, 180));
    chart.setValues({10000, 30000, 20000});
    // NaN stands for a bar without a limit, the same mark monthBudgets uses for a month without a
    // budget.
    const qreal none = std::numeric_limits<qreal>::quiet_NaN();
    chart.setLimits({none, 25000, 90000});
    EXPECT_GE(chart.marks().back(), 90000); // the highest limit is on the scale
    EXPECT_TRUE(chart.limitRect(0).isNull());
    const QRectF over = chart.limitRect(1);  // spending above its limit: the line crosses the bar
    const QRectF under = chart.limitRect(2); // below: the line is above the bar
    // Screen coordinates grow downwards, so a larger top means lower on the chart.
    EXPECT_GT(over.top(), chart.barRect(1).top());
    EXPECT_LT(under.top(), chart.barRect(2).top());
    // The line is at least as wide as its bar and centred on it within half a pixel, so it cannot
    // be read as belonging to a neighbour.
    EXPECT_GE(over.width(), chart.barRect(1).width());
    EXPECT_NEAR(over.center().x(), chart.barRect(1).center().x(), 0.5);
    // An index past the last bar gives a null rectangle, just as a bar without a limit does.
    EXPECT_TRUE(chart.limitRect(3).isNull());
}

} // namespace
} // namespace purslet
