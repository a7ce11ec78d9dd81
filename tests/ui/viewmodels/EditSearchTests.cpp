#include "Views/AddExpense/AddExpenseViewModel.h"
#include "Views/Expenses/ExpensesViewModel.h"
#include "Views/Search/SearchResultListModel.h"
#include "Views/Search/SearchViewModel.h"

#include "Store/ModelContext.h"
#include "Support/AmountParser.h"

#include "harness/TestApp.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace purslet {
namespace {

// The amount field of the edit form shows what typing gives the record's amount back exactly.
TEST(EditAmountTextTest, ReadsBackAsTheSameAmount) {
    TestApp app;
    app.reset({{"language", "en"}});
    struct Case {
        double amount;
        const char* text;
    };
    for (const Case& c :
         {Case{12.5, "12.50"}, Case{12, "12"}, Case{0.1, "0.10"}, Case{12.345, "12.345"},
          Case{0.004, "0.004"}, Case{1000000, "1000000"}, Case{19.99, "19.99"}, Case{0.285, "0.285"}}) {
        const QString text = AddExpenseViewModel::amountTextOf(c.amount);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.amount;
        EXPECT_EQ(parseEuroAmount(text.toStdString()), c.amount) << c.text;
    }
    app.reset({{"language", "ru"}});
    EXPECT_EQ(AddExpenseViewModel::amountTextOf(12.5), QStringLiteral("12,50"));
    EXPECT_EQ(parseEuroAmount(AddExpenseViewModel::amountTextOf(1234.56).toStdString()), 1234.56);
}

class EditFormTest : public ::testing::Test {
  protected:
    void SetUp() override { m_app.reset({{"language", "en"}}); }

    std::unique_ptr<AddExpenseViewModel> editor(const QVariantMap& record) {
        auto form = std::make_unique<AddExpenseViewModel>();
        form->setEnvironment(m_app.environment());
        form->setExpenseId(record.value("id").toLongLong());
        form->appear();
        return form;
    }
    QVariantMap stored(const QVariantMap& record) {
        for (const QVariant& e : m_app.expenses())
            if (e.toMap().value("id") == record.value("id"))
                return e.toMap();
        return {};
    }

    TestApp m_app;
};

// A note longer than the field takes (from a backup) is left whole when only another field is
// edited; a note the user changed is stored trimmed, as when adding.
TEST_F(EditFormTest, AnUntouchedLongNoteStaysWhole) {
    const QString longNote = QString(" ") + QString(700, QChar('x')) + QStringLiteral("\nend ");
    const QVariantMap record = m_app.addExpense({{"amount", 5.0}, {"note", longNote}});
    auto form = editor(record);
    EXPECT_EQ(form->note().size(), AddExpenseViewModel::maximumNoteLength);
    form->setAmountText("6");
    form->save();
    EXPECT_EQ(stored(record).value("note").toString(), longNote);
    EXPECT_EQ(stored(record).value("amountCents").toLongLong(), 600);

    auto again = editor(record);
    again->setNote(QStringLiteral("  short\nnote  "));
    again->save();
    EXPECT_EQ(stored(record).value("note").toString(), QStringLiteral("short\nnote"));
}

// The presenter's proposed date never replaces the edited record's own; a legacy record without
// whole cents gets them on save, exactly as a new one.
TEST_F(EditFormTest, KeepsTheRecordsDateAndFillsLegacyCents) {
    const double date = m_app.localDate(2024, 6, 3, 18, 45, 0);
    const QVariantMap record = m_app.addExpense({{"amount", 10.125}, {"date", date}, {"legacy", true}});
    auto form = editor(record);
    form->setDefaultDate(m_app.localDate(2025, 3, 1));
    EXPECT_EQ(form->date(), date);
    EXPECT_TRUE(form->editing());
    EXPECT_EQ(form->title(), QStringLiteral("Edit Expense"));
    form->save();
    EXPECT_EQ(stored(record).value("date").toDouble(), date);
    EXPECT_EQ(stored(record).value("amountCents").toLongLong(), 1013);
    EXPECT_EQ(stored(record).value("amount").toDouble(), 10.125);
}

// The record is deleted while its form is open (an undo elsewhere cannot bring it back as the
// same record): Save closes the form and makes no new expense.
TEST_F(EditFormTest, ARecordDeletedMeanwhileIsNotMadeAgain) {
    const QVariantMap record = m_app.addExpense({{"amount", 5.0}, {"note", "gone"}});
    auto form = editor(record);
    QSignalSpy finished(form.get(), &AddExpenseViewModel::finished);
    ExpensesViewModel expenses;
    expenses.setEnvironment(m_app.environment());
    expenses.deleteExpense(record.value("id").toLongLong());
    form->setAmountText("7");
    form->save();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(m_app.expenses().isEmpty());
    EXPECT_FALSE(m_app.hasUnsavedChanges());
}

class SearchViewModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_app.reset({{"language", "en"}});
        m_app.addExpense({{"amount", 3.0}, {"date", m_app.localDate(2025, 3, 2, 9)}, {"note", "coffee"}});
        m_app.addExpense(
            {{"amount", 4.5}, {"date", m_app.localDate(2025, 2, 2, 9)}, {"note", "Coffee beans"}});
        m_app.addExpense({{"amount", 9.0}, {"date", m_app.localDate(2024, 11, 2, 9)}, {"note", "tea"}});
        m_search = std::make_unique<SearchViewModel>();
        m_search->setEnvironment(m_app.environment());
    }

    // Types the query and waits for its answer.
    bool answer(const QString& query) {
        m_search->setQuery(query);
        return QTest::qWaitFor([&] { return m_search->answered() && !m_search->searching(); }, 5000);
    }
    QStringList notes() {
        QStringList result;
        SearchResultListModel& list = *m_search->results();
        for (int row = 0; row < list.rowCount(); ++row)
            result << list.data(list.index(row), SearchResultListModel::NoteRole).toString();
        return result;
    }

    TestApp m_app;
    std::unique_ptr<SearchViewModel> m_search;
};

// Keystrokes in a row: only the last query's results are shown, whatever the worker finished.
TEST_F(SearchViewModelTest, TheNewestQueryWins) {
    for (const char* query : {"c", "co", "cof", "coff", "coffee b", "tea", "coffee"})
        m_search->setQuery(QString::fromUtf8(query));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_search->answered() && !m_search->searching(); }, 5000));
    EXPECT_EQ(notes(), (QStringList{"coffee", "Coffee beans"}));
    EXPECT_EQ(m_search->totalCents(), 750);
    EXPECT_EQ(m_search->summaryText(), QStringLiteral("Found: 2 · Total: 7.50 €"));
    EXPECT_EQ(m_search->results()->monthKeys().size(), 2);
    EXPECT_EQ(m_search->results()->monthTitle("1"), QStringLiteral("February 2025"));

    // A blank query clears at once, without waiting for the worker.
    m_search->setQuery(QStringLiteral("   "));
    EXPECT_FALSE(m_search->answered());
    EXPECT_FALSE(m_search->searching());
    EXPECT_EQ(m_search->results()->count(), 0);
}

// Results follow the store: an added, an edited and a deleted expense; a failed save (the
// context rolled back) leaves them showing what is stored.
TEST_F(SearchViewModelTest, ResultsFollowTheStore) {
    ASSERT_TRUE(answer("coffee"));
    ASSERT_EQ(m_search->matchCount(), 2);

    m_app.addExpense({{"amount", 1.0}, {"date", m_app.localDate(2023, 1, 1)}, {"note", "iced coffee"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_search->matchCount() == 3 && !m_search->searching(); }, 5000));
    EXPECT_EQ(notes().last(), QStringLiteral("iced coffee"));

    ExpensesViewModel expenses;
    expenses.setEnvironment(m_app.environment());
    const qint64 march = expenses.expenses()
                             ->data(expenses.expenses()->index(0), ExpenseListModel::ExpenseIdRole)
                             .toLongLong();
    m_app.refuseWrites(true);
    expenses.deleteExpense(march);
    EXPECT_TRUE(expenses.errorShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_search->answered() && !m_search->searching(); }, 5000));
    EXPECT_EQ(m_search->matchCount(), 3) << "the deletion was not saved";

    m_app.refuseWrites(false);
    expenses.deleteExpense(march);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_search->matchCount() == 2 && !m_search->searching(); }, 5000));
    EXPECT_EQ(notes(), (QStringList{"Coffee beans", "iced coffee"}));
}

// Gone with work still under way (a query running, results on their way): nothing is delivered
// to it afterwards; a query cleared meanwhile shows no results.
TEST_F(SearchViewModelTest, GoesAwayWithWorkPending) {
    for (int i = 0; i < 200; ++i)
        m_app.addExpense({{"amount", 1.0 + i}, {"note", QStringLiteral("note %1").arg(i)}});
    ASSERT_TRUE(answer(QStringLiteral("tea")));
    int changes = 0;
    QObject::connect(m_search.get(), &SearchViewModel::stateChanged, [&changes] { ++changes; });
    m_search->setQuery(QStringLiteral("note"));
    m_search->setQuery(QString()); // cancelled at once
    changes = 0;
    QTest::qWait(200); // long enough for the worker to have answered, had it been asked still
    EXPECT_EQ(changes, 0) << "no delivery after the query was cancelled";
    EXPECT_FALSE(m_search->answered());
    EXPECT_EQ(m_search->matchCount(), 0);

    m_search->setQuery(QStringLiteral("note"));
    m_search.reset();
    auto other = std::make_unique<SearchViewModel>();
    QPointer<SearchResultListModel> results = other->results();
    other->setEnvironment(m_app.environment());
    other->setQuery(QStringLiteral("note 1"));
    other.reset();
    // Whatever the workers had posted is dropped with its receiver (ASan sees a use after it).
    QTest::qWait(100);
    EXPECT_TRUE(results.isNull());
}

// Results still on their way from the previous environment's worker are never taken for the
// next one's query, though tickets start again with each worker.
TEST_F(SearchViewModelTest, ResultsOfThePreviousStoreAreNeverShown) {
    TestApp other;
    other.reset({{"language", "en"}});
    other.addExpense({{"amount", 2.0}, {"note", "water"}});
    auto search = std::make_unique<SearchViewModel>();
    search->setEnvironment(m_app.environment());
    QTest::qWait(50);                           // the index is built
    search->setQuery(QStringLiteral("coffee")); // the first ticket of this worker
    // The worker answers and posts its results, which wait in the event queue.
    QThread::msleep(300);
    search->setEnvironment(other.environment()); // asks its own worker: the first ticket again
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->answered() && !search->searching(); }, 5000));
    EXPECT_EQ(search->matchCount(), 0) << "no coffee in this store";
    EXPECT_TRUE(search->noResults());
}

} // namespace
} // namespace purslet
