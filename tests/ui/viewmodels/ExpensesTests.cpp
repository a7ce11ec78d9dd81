/*
 * Runs the expenses view model, its list model and the add-expense form on the harness's store and
 * checks which signals a view receives as well as the final values. Tests fill the store first and
 * create their signal spies afterwards, so that only the change under test is counted. Changes
 * reach the models through the harness, through the view model's own delete and undo, or through
 * the store context followed by a save. A model reset counts as a failure wherever it is watched,
 * because rows are expected to change in place.
 */
#include "Views/AddExpense/AddExpenseViewModel.h"
#include "Views/Expenses/ExpenseListModel.h"
#include "Views/Expenses/ExpensesViewModel.h"

#include "Import/ImportHistory.h"
#include "Store/ModelContext.h"
#include "harness/TestApp.h"

#include "Support/UserSettings.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <memory>
#include <vector>

namespace purslet {
namespace {

// The expenses tab's view model on the harness's store: how the list follows single changes,
// and what the undo snapshot keeps.
class ExpensesViewModelTest : public ::testing::Test {
  protected:
    // The app is reset before the model takes its environment. The model then shows March 2025
    // without a call to setMonth, and the tests that add March expenses rely on that.
    void SetUp() override {
        m_app.reset({{QStringLiteral("language"), QStringLiteral("en")}});
        m_model = std::make_unique<ExpensesViewModel>();
        m_model->setEnvironment(m_app.environment());
    }
    // Releases the model while the app is still alive. A test may have done so already, and
    // resetting an empty pointer does nothing.
    void TearDown() override { m_model.reset(); }

    ModelContext& context() { return m_app.container().mainContext(); }
    ExpenseListModel& list() { return *m_model->expenses(); }
    // Gives seconds as a double, noon by default, so that an expense lies well inside its day
    // unless a test asks for an edge.
    double march(int day, int hour = 12, int minute = 0) {
        return m_app.localDate(2025, 3, day, hour, minute, 0);
    }
    // Uses midnight, while the rows are mostly at other hours; the keys match because a key stands
    // for the whole day.
    QString dayKey(int day) { return ExpenseListModel::keyOf(Date(march(day, 0))); }

    QVariantMap add(double amount, double date, const QString& note = {}, QVariant category = {}) {
        return m_app.addExpense({{QStringLiteral("amount"), amount},
                                 {QStringLiteral("date"), date},
                                 {QStringLiteral("note"), note},
                                 {QStringLiteral("category"), category}});
    }
    QVariantMap addCategory(const QString& name) {
        return m_app.addCategory(
            {{QStringLiteral("name"), name}, {QStringLiteral("colorHex"), QStringLiteral("#10B981")}});
    }

    // Reads through data() in row order, as a view does, so a single comparison checks the content
    // and the sorting together.
    QStringList notes() {
        QStringList result;
        for (int row = 0; row < list().rowCount(); ++row)
            result << list().data(list().index(row), ExpenseListModel::NoteRole).toString();
        return result;
    }
    // Rows shift after each insertion or deletion, so the id is read right before it is used.
    qint64 idAt(int row) {
        return list().data(list().index(row), ExpenseListModel::ExpenseIdRole).toLongLong();
    }

    // Every signal a view could take as "start over" or as a single change.
    struct Spies {
        // Recording starts at construction; whatever the store did earlier is not counted.
        explicit Spies(ExpenseListModel& model)
            : reset(&model, &QAbstractItemModel::modelReset),
              inserted(&model, &QAbstractItemModel::rowsInserted),
              removed(&model, &QAbstractItemModel::rowsRemoved),
              changed(&model, &QAbstractItemModel::dataChanged), days(&model, &ExpenseListModel::dayChanged) {
        }
        QSignalSpy reset, inserted, removed, changed, days;
        // Keeps repeats and the order of emission, so comparing with a one-element list also
        // proves that the day was announced just once.
        QStringList changedDays() const {
            QStringList keys;
            for (const QList<QVariant>& call : days)
                keys << call.at(0).toString();
            return keys;
        }
    };

    TestApp m_app;
    std::unique_ptr<ExpensesViewModel> m_model;
};

TEST_F(ExpensesViewModelTest, AddingToADayInsertsOneRowAndUpdatesThatDayOnly) {
    add(1.00, march(5, 9), "5th 09:00");
    add(2.00, march(3), "3rd");
    ASSERT_EQ(notes(), (QStringList{"5th 09:00", "3rd"}));

    Spies spies(list());
    add(4.50, march(5, 18), "5th 18:00");
    EXPECT_EQ(spies.reset.count(), 0);
    ASSERT_EQ(spies.inserted.count(), 1);
    // The arguments of rowsInserted and rowsRemoved are parent, first and last, so at(1) and at(2)
    // are the ends of the run.
    EXPECT_EQ(spies.inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(spies.inserted.at(0).at(2).toInt(), 0);
    EXPECT_EQ(spies.removed.count(), 0);
    EXPECT_EQ(notes(), (QStringList{"5th 18:00", "5th 09:00", "3rd"}));

    // The 5th's header and its rows' day total change; the 3rd is left alone.
    EXPECT_EQ(spies.changedDays(), QStringList{dayKey(5)});
    // One range has to cover rows 0 and 1, both on the 5th: the older row is otherwise unchanged
    // but still carries the day's total, now 1.00 + 4.50 = 5.50.
    ASSERT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(spies.changed.at(0).at(1).toModelIndex().row(), 1);
    // In Qt an empty role list means that everything may have changed; this check requires the
    // total's role to be named.
    EXPECT_TRUE(spies.changed.at(0).at(2).value<QList<int>>().contains(ExpenseListModel::DayTotalRole));
    EXPECT_EQ(list().dayTotalText(dayKey(5)), QStringLiteral("5.50 €"));
    EXPECT_EQ(list().data(list().index(1), ExpenseListModel::DayTotalRole).toString(),
              QStringLiteral("5.50 €"));
    // The month's total adds the 3rd as well: 1.00 + 4.50 + 2.00 = 7.50, held as 750 cents.
    EXPECT_EQ(m_model->totalCents(), 750);
    EXPECT_EQ(m_model->itemCountText(), QStringLiteral("Items: 3"));
}

TEST_F(ExpensesViewModelTest, ANewDayAppearsAndAnEmptiedDayGoes) {
    add(1, march(5), "5th");
    add(2, march(3), "3rd");
    Spies spies(list());

    // The 4th sorts between the two days already listed, so its row is 1 rather than an end of the
    // list.
    add(3, march(4), "4th");
    EXPECT_EQ(spies.reset.count(), 0);
    ASSERT_EQ(spies.inserted.count(), 1);
    EXPECT_EQ(spies.inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(spies.changedDays(), QStringList{dayKey(4)});
    EXPECT_EQ(list().dayKeys(), (QStringList{dayKey(5), dayKey(4), dayKey(3)}));
    EXPECT_EQ(list().data(list().index(1), ExpenseListModel::DayKeyRole).toString(), dayKey(4));

    // Drops the 4th's announcement, leaving only what the deletion below causes.
    spies.days.clear();
    m_model->deleteExpense(idAt(0));
    EXPECT_EQ(spies.reset.count(), 0);
    ASSERT_EQ(spies.removed.count(), 1);
    EXPECT_EQ(spies.removed.at(0).at(1).toInt(), 0);
    // The day is announced although its last row is gone and its key is no longer in dayKeys().
    EXPECT_EQ(spies.changedDays(), QStringList{dayKey(5)});
    EXPECT_EQ(list().dayKeys(), (QStringList{dayKey(4), dayKey(3)}));
    EXPECT_EQ(notes(), (QStringList{"4th", "3rd"}));
}

TEST_F(ExpensesViewModelTest, UndoInsertsOneRowAtItsPlace) {
    add(1, march(9), "9th");
    add(2, march(7), "7th");
    add(3, march(2), "2nd");
    // Row 1 is the 7th, a middle row, so an undo that merely added at either end would fail the
    // checks below. The spies come after this deletion and see the undo alone.
    m_model->deleteExpense(idAt(1));
    Spies spies(list());
    m_model->undo();
    EXPECT_EQ(spies.reset.count(), 0);
    ASSERT_EQ(spies.inserted.count(), 1);
    EXPECT_EQ(spies.inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(notes(), (QStringList{"9th", "7th", "2nd"}));
    EXPECT_EQ(m_model->totalCents(), 600);
}

TEST_F(ExpensesViewModelTest, OtherMonthsLeaveTheListAlone) {
    add(1, march(5), "March");
    Spies spies(list());
    QSignalSpy totals(m_model.get(), &ExpensesViewModel::totalsChanged);
    // The two dates lie right beside the shown month: the first day after it and the last second
    // before it.
    add(5, m_app.localDate(2025, 4, 1), "April");
    add(5, m_app.localDate(2025, 2, 28, 23, 59, 59), "February");
    // Counts cannot be negative, so a sum of zero means that none of the four signals came.
    EXPECT_EQ(spies.reset.count() + spies.inserted.count() + spies.removed.count() + spies.changed.count(),
              0);
    EXPECT_EQ(totals.count(), 0);
    EXPECT_EQ(notes(), QStringList{"March"});
}

// Each month as the list reads it, row by row: the day's key, title and total (as the header
// reads it and as the row's roles give it) and the row's amount and note.
TEST_F(ExpensesViewModelTest, AnotherMonthComesIntoTheRowsInPlace) {
    // February empty, January with more rows than March, April with fewer; the 14th of March is
    // "Yesterday".
    add(1.00, march(14, 9), "m14a");
    add(2.50, march(14, 8), "m14b");
    add(3.00, march(5), "m5");
    // Gives four January rows, on the 7th, 14th, 21st and 28th with 10 to 40 euros, one more than
    // March has.
    for (int day = 1; day <= 4; ++day)
        add(10.0 * day, m_app.localDate(2025, 1, day * 7, 10, 0, 0), "j" + QString::number(day * 7));
    add(7.25, m_app.localDate(2025, 4, 2, 10, 0, 0), "a2");

    // Besides collecting the rows, checks in each of them that the title and total from the roles
    // agree with what the header functions return for the same key.
    auto rowsRead = [&] {
        QStringList rows;
        for (int row = 0; row < list().rowCount(); ++row) {
            const QModelIndex at = list().index(row);
            const QString key = list().data(at, ExpenseListModel::DayKeyRole).toString();
            EXPECT_EQ(list().data(at, ExpenseListModel::DayTitleRole).toString(), list().dayTitle(key));
            EXPECT_EQ(list().data(at, ExpenseListModel::DayTotalRole).toString(), list().dayTotalText(key));
            rows << QStringList{list().dayTitle(key), list().dayTotalText(key),
                                list().data(at, ExpenseListModel::AmountTextRole).toString(),
                                list().data(at, ExpenseListModel::NoteRole).toString()}
                        .join(" | ");
        }
        return rows;
    };
    // Both rows of the 14th show the day's total of 1.00 + 2.50 = 3.50 beside their own amounts.
    const QStringList marchRows{"Yesterday | 3.50 € | 1.00 € | m14a", "Yesterday | 3.50 € | 2.50 € | m14b",
                                "March 5 | 3.00 € | 3.00 € | m5"};
    ASSERT_EQ(rowsRead(), marchRows);

    struct Step {
        int year, month;
        QStringList rows;
        // Left empty where the keys are not compared, as for January and April, because dayKey()
        // only makes March keys.
        QStringList days; // in list order
    };
    // The order matters, as each step starts from the rows of the one before. The counts go 3, 0,
    // 3, 4, 1, 3: everything removed, everything inserted, row 3 added to three kept, rows 1 to 3
    // removed, then rows 1 to 2 added to one kept.
    const std::vector<Step> steps{
        {2025, 2, {}, {}},
        {2025, 3, marchRows, {dayKey(14), dayKey(5)}},
        {2025,
         1,
         {"January 28 | 40.00 € | 40.00 € | j28", "January 21 | 30.00 € | 30.00 € | j21",
          "January 14 | 20.00 € | 20.00 € | j14", "January 7 | 10.00 € | 10.00 € | j7"},
         {}},
        {2025, 4, {"April 2 | 7.25 € | 7.25 € | a2"}, {}},
        {2025, 3, marchRows, {dayKey(14), dayKey(5)}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.month);
        // Taken before the switch, since the model no longer lists the old month's days
        // afterwards.
        const QStringList daysBefore = list().dayKeys();
        Spies spies(list());
        QSignalSpy counts(&list(), &ExpenseListModel::countChanged);
        const int before = list().rowCount();
        // A date in the middle of the month is enough; the model works out the month from it.
        m_model->setMonth(m_app.localDate(step.year, step.month, 10));

        EXPECT_EQ(spies.reset.count(), 0);
        EXPECT_EQ(rowsRead(), step.rows);
        if (!step.days.isEmpty()) {
            EXPECT_EQ(list().dayKeys(), step.days);
        }
        const int after = int(step.rows.size());
        // The rows both months have change in place; the rest come or go at the end, in one run.
        const int kept = std::min(before, after);
        ASSERT_EQ(spies.changed.count(), kept > 0 ? 1 : 0);
        if (kept > 0) {
            EXPECT_EQ(spies.changed.at(0).at(0).toModelIndex().row(), 0);
            EXPECT_EQ(spies.changed.at(0).at(1).toModelIndex().row(), kept - 1);
        }
        ASSERT_EQ(spies.inserted.count(), after > before ? 1 : 0);
        if (after > before) {
            EXPECT_EQ(spies.inserted.at(0).at(1).toInt(), before);
            EXPECT_EQ(spies.inserted.at(0).at(2).toInt(), after - 1);
        }
        ASSERT_EQ(spies.removed.count(), after < before ? 1 : 0);
        if (after < before) {
            EXPECT_EQ(spies.removed.at(0).at(1).toInt(), after);
            EXPECT_EQ(spies.removed.at(0).at(2).toInt(), before - 1);
        }
        // The count is announced once when it differs, and not at all when both months have
        // equally many rows.
        EXPECT_EQ(counts.count(), after != before ? 1 : 0);
        // Every header of the month that went and of the month that came hears of its day.
        QStringList told = spies.changedDays();
        // The two months share no day, so each key is expected exactly once. Both lists are sorted
        // because the order of the announcements is not part of the rule.
        QStringList expectedDays = daysBefore + list().dayKeys();
        told.sort();
        expectedDays.sort();
        EXPECT_EQ(told, expectedDays);
    }
}

// A month step shows at once and leaves the settings file for a moment later: the file gets
// the month the steps stopped at, and a month stepped to just before the screens went is kept
// for the next launch.
TEST_F(ExpensesViewModelTest, TheShownMonthReachesTheSettingsFileOnceTheStepsStop) {
    const std::filesystem::path file = m_app.environment()->settings().file();
    // Opens the file anew on each call, so it sees what has been written and not the value the
    // running app holds in memory.
    auto stored = [&] { return UserSettings(file).real("selectedMonth"); };
    // May be empty if the file has no month yet; the later comparison then expects it to be still
    // empty.
    const std::optional<double> before = stored();
    const double january = m_app.localDate(2025, 1, 1);
    m_model->setMonth(m_app.localDate(2025, 2, 10));
    m_model->setMonth(m_app.localDate(2025, 1, 10));
    // The 10th was passed in, but the model keeps the start of the month.
    EXPECT_EQ(m_model->month(), january);
    EXPECT_EQ(stored(), before) << "the steps wait for no synced write";
    QDeadlineTimer deadline(5000);
    // qWait runs the event loop, which a delayed write needs, and the loop ends as soon as the
    // value arrives. If the deadline passes first, the check after it reports the failure.
    while (stored() != january && !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(stored(), january);

    const double december = m_app.localDate(2024, 12, 1);
    // One hour into the 1st is again brought back to the month's start, which is why plain
    // december is expected below.
    m_model->setMonth(december + 3600);
    // Takes the environment away straight after the step, with no waiting, so the month must reach
    // the file without the usual delay having run out. The app is then reset on the same files,
    // and the model reads the month back when it is attached again.
    m_model->setEnvironment(nullptr);
    m_app.reset({{QStringLiteral("language"), QStringLiteral("en")}, {QStringLiteral("sameFiles"), true}});
    EXPECT_EQ(stored(), december);
    m_model->setEnvironment(m_app.environment());
    EXPECT_EQ(m_model->month(), december);
}

// Too many changes for single rows: the month is taken in place in one pass (the rows kept
// change their values, the new ones come at the end), so the view keeps its row delegates.
TEST_F(ExpensesViewModelTest, AVeryLargeChangeIsTakenInOnePassInPlace) {
    add(1, march(5), "March");
    Spies spies(list());
    // The loop includes the limit itself, so it inserts one more than the number of changes still
    // taken singly. With the March row that makes the limit plus 2 rows.
    for (std::size_t i = 0; i <= ExpenseListModel::maximumSingleChanges; ++i)
        context().insert(makeExpense(1.0, Date(march(10)), "bulk", nullptr, Date(march(10))));
    // A single save after the loop hands over all the insertions together; saving inside it would
    // make many small changes instead.
    context().save();
    EXPECT_EQ(spies.reset.count(), 0);
    // One row existed before, so one range changes in place and one run is inserted. The 10th
    // sorts above the 5th, which moves "March" to the last row.
    EXPECT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.inserted.count(), 1);
    EXPECT_EQ(spies.removed.count(), 0);
    const int rows = int(ExpenseListModel::maximumSingleChanges) + 2;
    ASSERT_EQ(list().rowCount(), rows);
    const QStringList shown = notes();
    EXPECT_EQ(shown.count(QStringLiteral("bulk")), rows - 1);
    EXPECT_EQ(shown.last(), QStringLiteral("March"));
}

TEST_F(ExpensesViewModelTest, RenamedCategoryRefreshesRowsWithoutAReset) {
    const QVariantMap coffee = addCategory(QStringLiteral("Coffee"));
    add(1, march(5), "", coffee.value("id"));
    Spies spies(list());
    // Only the category object changes, not the expense, so the row has to follow its category's
    // name. It is the only category in the store, which makes front() the right one.
    context().categories().front()->setName("Tea");
    context().save();
    EXPECT_EQ(spies.reset.count(), 0);
    // At least one, because the number of announcements is left open here.
    EXPECT_GE(spies.changed.count(), 1);
    EXPECT_EQ(list().data(list().index(0), ExpenseListModel::NameRole).toString(), QStringLiteral("Tea"));
}

TEST_F(ExpensesViewModelTest, UndoAfterItsCategoryWasDeletedRestoresWithoutCategory) {
    const QVariantMap coffee = addCategory(QStringLiteral("Coffee"));
    const QVariantMap stored = add(4.2, march(5, 7, 45), "flat white", coffee.value("id"));
    m_model->deleteExpense(stored.value("id").toLongLong());
    // The category goes after the expense was deleted, so the undo snapshot refers to something
    // the store no longer holds.
    context().remove(context().categories().front());
    context().save();

    m_model->undo();
    const QVariantList expenses = m_app.expenses();
    ASSERT_EQ(expenses.size(), 1);
    const QVariantMap restored = expenses.front().toMap();
    EXPECT_TRUE(restored.value("category").isNull());
    EXPECT_EQ(restored.value("note").toString(), QStringLiteral("flat white"));
    EXPECT_EQ(restored.value("date").toDouble(), march(5, 7, 45));
    EXPECT_EQ(restored.value("amountCents").toLongLong(), 420);
    // Undo saves its own work; nothing may be left pending in the context.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(list().data(list().index(0), ExpenseListModel::NameRole).toString(),
              QStringLiteral("Uncategorized"));
}

TEST_F(ExpensesViewModelTest, UndoRecreatesTheAmountFromTheStoredDecimal) {
    add(12.34, march(5), "disagreeing cents");
    // Makes the whole cents disagree with the decimal amount of 12.34. The total follows the cents
    // while the record lives, whereas the snapshot holds the decimal, so undo brings back 1234 and
    // not 9999.
    context().expenses().front()->setAmountCents(9999);
    context().save();
    EXPECT_EQ(m_model->totalCents(), 9999);

    m_model->deleteExpense(idAt(0));
    // Stops the test here if there is no snapshot, since the next line dereferences it.
    ASSERT_TRUE(m_model->deleted().has_value());
    EXPECT_EQ(m_model->deleted()->amount, 12.34);
    m_model->undo();
    EXPECT_EQ(m_app.expenses().front().toMap().value("amountCents").toLongLong(), 1234);
    EXPECT_EQ(m_model->totalCents(), 1234);
}

// An imported expense deleted from the list and brought back by Undo is still the import's:
// undoing the import afterwards leaves nothing of it.
TEST_F(ExpensesViewModelTest, AnImportedExpenseBroughtBackGoesWithItsImport) {
    // An expense outside the import, which must survive when the import is undone.
    add(7, march(1), "mine");
    ImportedRecords records;
    records.expenses = {makeExpense(1, Date(march(5)), "imported A", nullptr, Date(march(5))),
                        makeExpense(2, Date(march(4)), "imported B", nullptr, Date(march(4)))};
    ImportHistory::saveImport(context(), records, Date(march(6)));
    ASSERT_EQ(notes(), (QStringList{"imported A", "imported B", "mine"}));

    m_model->deleteExpense(idAt(0));
    ASSERT_EQ(notes(), (QStringList{"imported B", "mine"}));
    m_model->undo();
    ASSERT_EQ(notes(), (QStringList{"imported A", "imported B", "mine"}));

    const auto last = ImportHistory::lastImport(context());
    ASSERT_TRUE(last);
    // The plan is made after the deleted expense came back, so it has to find that expense among
    // the import's records. Without the link, "imported A" would remain in the list.
    ImportHistory::undo(context(), ImportHistory::planUndo(context(), last->id));
    EXPECT_EQ(notes(), QStringList{"mine"});
}

TEST_F(ExpensesViewModelTest, EachDeletionHasItsOwnSnapshot) {
    add(1, march(5), "A");
    add(2, march(4), "B");
    m_model->deleteExpense(idAt(0));
    // Copied now, because the next deletion replaces the snapshot it is read from.
    const QUuid first = m_model->deleted()->id;
    // With A gone, row 0 is B.
    m_model->deleteExpense(idAt(0));
    EXPECT_NE(m_model->deleted()->id, first);
    EXPECT_EQ(m_model->deleted()->note, "B");
    // Brings back B, the latest deletion. A's snapshot was replaced, so the second call finds
    // nothing and A stays deleted.
    m_model->undo();
    m_model->undo(); // nothing left to undo
    EXPECT_EQ(notes(), QStringList{"B"});
    EXPECT_EQ(m_app.expenses().size(), 1);
}

TEST_F(ExpensesViewModelTest, APendingTimerOutlivingTheScreenDoesNothing) {
    add(1, march(5), "A");
    // Leaves an undo period running when the model is destroyed on the next line.
    m_model->deleteExpense(idAt(0));
    m_model.reset();
    // The undo timer and the midnight refresh fall due and must not touch the destroyed model;
    // what still waits is the app's day follower, armed for the next midnight.
    m_app.advanceTime(48 * 3600 * 1000);
    EXPECT_EQ(m_app.scheduler().pendingCount(), 1u);
}

TEST_F(ExpensesViewModelTest, RollbackReloadsTheList) {
    add(1, march(5), "saved");
    context().insert(makeExpense(2.0, Date(march(6)), "pending", nullptr, Date(march(6))));
    // Lets the models see the insertion without saving it, so the list shows a row that rollback
    // can still take away.
    context().processPendingChanges();
    EXPECT_EQ(notes(), (QStringList{"pending", "saved"}));
    context().rollback();
    EXPECT_EQ(notes(), QStringList{"saved"});
    EXPECT_EQ(m_model->totalCents(), 100);
}

TEST_F(ExpensesViewModelTest, TheFormPicksTheFirstCategoryAgainWhenTheSelectedOneGoes) {
    m_app.addCategory({{"name", "First"}, {"sortOrder", 1}});
    const QVariantMap second = m_app.addCategory({{"name", "Second"}, {"sortOrder", 2}});
    AddExpenseViewModel form;
    form.setEnvironment(m_app.environment());
    form.setDefaultDate(march(15));
    form.appear();
    form.selectCategory(second.value("id").toLongLong());
    EXPECT_EQ(form.selectedCategoryId(), second.value("id").toLongLong());

    // The categories are in sort order, so back() is "Second", the one the form has selected.
    context().remove(context().categories().back());
    context().save();
    ASSERT_TRUE(form.selectedCategory());
    EXPECT_EQ(form.selectedCategory()->name(), "First");
    EXPECT_EQ(form.categories()->rowCount(), 1);
    EXPECT_TRUE(
        form.categories()->data(form.categories()->index(0), AddExpenseCategoryModel::SelectedRole).toBool());
}

// A whole new category list (a restore, an import that brings categories) reaches the form's
// chips in place: the chips both lists have show the new categories, the rest come or go at the
// end, and no reset makes every chip again.
TEST_F(ExpensesViewModelTest, TheFormTakesANewCategoryListInPlace) {
    // The cases cover lists of equal, smaller and larger size and an empty one, because each asks
    // for different signals: none, one removal or one insertion.
    struct Case {
        const char* name;
        std::vector<std::string> before, after;
    };
    const std::vector<Case> cases{
        {"as many", {"Food", "Rent"}, {"Books", "Travel"}},
        {"fewer", {"Food", "Rent", "Fun"}, {"Books"}},
        {"more", {"Food"}, {"Books", "Travel", "Gifts"}},
        {"none left", {"Food", "Rent"}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Replaces the whole category list in one save, so the form gets the removals and
        // insertions together. It also clears what the previous case left behind.
        auto replaceAll = [&](const std::vector<std::string>& names) {
            // Iterates over a copy, since removing a category changes the list that the context
            // returns.
            for (const CategoryRef& category : std::vector<CategoryRef>(context().categories().begin(),
                                                                        context().categories().end()))
                context().remove(category);
            // Rising sort orders keep the categories in the order of the names, which the
            // comparison by row below depends on.
            std::int64_t order = 0;
            for (const std::string& name : names)
                context().insert(std::make_shared<Category>(name, "🙂", "#F97316", order++, Date(0), std::nullopt));
            context().save();
        };
        // The form is created on the old list and the spies after it, so they record only the
        // second replacement.
        replaceAll(test.before);
        AddExpenseViewModel form;
        form.setEnvironment(m_app.environment());
        form.appear();
        AddExpenseCategoryModel& chips = *form.categories();
        QSignalSpy reset(&chips, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&chips, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&chips, &QAbstractItemModel::rowsRemoved);
        QSignalSpy counts(&chips, &AddExpenseCategoryModel::countChanged);

        replaceAll(test.after);

        EXPECT_EQ(reset.count(), 0);
        QStringList shown;
        std::vector<qint64> ids;
        for (int row = 0; row < chips.rowCount(); ++row) {
            shown << chips.data(chips.index(row), AddExpenseCategoryModel::NameRole).toString();
            ids.push_back(chips.data(chips.index(row), AddExpenseCategoryModel::CategoryIdRole).toLongLong());
        }
        QStringList expected;
        for (const std::string& name : test.after)
            expected << QString::fromStdString(name);
        EXPECT_EQ(shown, expected);
        // Each chip names a category the store holds now, and the form holds one of them.
        for (std::size_t row = 0; row < ids.size(); ++row)
            EXPECT_EQ(chips.category(ids[row]), context().categories()[row]);
        // The old selection was removed with its list, so the form falls back to the first new
        // category, or to none when the list is empty.
        EXPECT_EQ(form.selectedCategory(), test.after.empty() ? nullptr : context().categories().front());
        EXPECT_EQ(inserted.count(), test.after.size() > test.before.size() ? 1 : 0);
        EXPECT_EQ(removed.count(), test.after.size() < test.before.size() ? 1 : 0);
        // Replacing two categories with two others leaves the count as it was, so no change of
        // count is announced even though every chip is different.
        EXPECT_EQ(counts.count(), test.after.size() != test.before.size() ? 1 : 0);
    }
}

// The day picker opens on the form's month and steps across year ends both ways; picking a day
// keeps the time of day and closes it.
TEST_F(ExpensesViewModelTest, TheDayPickerStepsMonthsAcrossYears) {
    AddExpenseViewModel form;
    form.setEnvironment(m_app.environment());
    // The time of 18:30 is there to be found again after a day has been picked.
    form.setDefaultDate(m_app.localDate(2025, 1, 20, 18, 30));
    form.openPicker();
    ASSERT_TRUE(form.pickerShown());
    struct Step {
        int months;
        int year;
        int month;
        const char* title;
    };
    // The steps add up, each from the month reached before: January 2025, back 1 to December 2024,
    // back 24 to December 2022, on 1 to January 2023, on 37 (three years and a month) to February
    // 2026.
    const Step steps[] = {{0, 2025, 1, "January 2025"},
                          {-1, 2024, 12, "December 2024"},
                          {-24, 2022, 12, "December 2022"},
                          {1, 2023, 1, "January 2023"},
                          {37, 2026, 2, "February 2026"}};
    for (const Step& step : steps) {
        form.stepPicker(step.months);
        EXPECT_EQ(form.pickerYear(), step.year) << step.title;
        EXPECT_EQ(form.pickerMonth(), step.month) << step.title;
        EXPECT_EQ(form.pickerTitle(), step.title);
    }
    form.pickDay(2026, 2, 3);
    EXPECT_FALSE(form.pickerShown());
    // Only the day was picked; the 18:30 comes from the date the form had before.
    EXPECT_EQ(form.date(), m_app.localDate(2026, 2, 3, 18, 30));
    form.openPicker();
    EXPECT_EQ(form.pickerMonth(), 2) << "it opens again on the form's month";
}

} // namespace
} // namespace purslet
