#pragma once

#include "AppEnvironment.h"
#include "Models/Category.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContext.h"
#include "Views/Components/ErrorAlert.h"
#include "Views/Expenses/DueListModel.h"
#include "Views/Expenses/ExpenseListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace purslet {

// The expenses tab: the shared shown month, its rows grouped by day with the day and month
// totals, deleting with a six-second undo, and opening the add-expense form.
class ExpensesViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(double month READ month WRITE setMonth NOTIFY monthChanged)
    Q_PROPERTY(purslet::ExpenseListModel* expenses READ expenses CONSTANT)
    Q_PROPERTY(qint64 totalCents READ totalCents NOTIFY totalsChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalsChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY totalsChanged)
    Q_PROPERTY(QString itemCountText READ itemCountText NOTIFY totalsChanged)
    // The month holds no expenses (false while it is loading).
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY totalsChanged)
    // The shown month's expenses are not all read yet: the screen shows a busy indicator in
    // place of its total, and no rows, until they are.
    Q_PROPERTY(bool loading READ loading NOTIFY totalsChanged)
    // What the recurring rules still bring to the shown month ("Planned: 950.00 €"), empty when
    // nothing: the occurrences after today, and the asking rules' unanswered ones this month.
    Q_PROPERTY(qint64 plannedCents READ plannedCents NOTIFY plannedChanged)
    Q_PROPERTY(QString plannedText READ plannedText NOTIFY plannedChanged)
    Q_PROPERTY(int plannedCount READ plannedCount NOTIFY plannedChanged)
    // The asking rules' occurrences waiting for "Add" or "Skip".
    Q_PROPERTY(purslet::DueListModel* due READ due CONSTANT)
    Q_PROPERTY(bool undoVisible READ undoVisible NOTIFY undoChanged)
    // What the undo banner says: an expense deleted, or a recurring rule changed or deleted.
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoChanged)
    // The question an edit or a deletion of a recurring expense asks first: "This one", "This
    // and following" or "All" (answerScope), or cancel.
    Q_PROPERTY(bool scopeQuestionShown READ scopeQuestionShown NOTIFY scopeQuestionChanged)
    Q_PROPERTY(bool scopeQuestionDeletes READ scopeQuestionDeletes NOTIFY scopeQuestionChanged)
    Q_PROPERTY(QString scopeQuestionTitle READ scopeQuestionTitle NOTIFY scopeQuestionChanged)
    Q_PROPERTY(QString scopeQuestionMessage READ scopeQuestionMessage NOTIFY scopeQuestionChanged)
    // The open form edits occurrences of this rule (0: none) from this occurrence on, in this
    // scope (RecurrenceScope); the occurrence's day as the instant its expense has.
    Q_PROPERTY(qint64 editingRuleId READ editingRuleId NOTIFY showingAddChanged)
    Q_PROPERTY(double editingOccurrence READ editingOccurrence NOTIFY showingAddChanged)
    Q_PROPERTY(int editingScope READ editingScope NOTIFY showingAddChanged)
    Q_PROPERTY(bool showingAdd READ showingAdd WRITE setShowingAdd NOTIFY showingAddChanged)
    Q_PROPERTY(double addDate READ addDate NOTIFY showingAddChanged)
    // The expense the open form edits (0: the form adds one) and its date.
    Q_PROPERTY(qint64 editingId READ editingId NOTIFY showingAddChanged)
    Q_PROPERTY(double editingDate READ editingDate NOTIFY showingAddChanged)
    // The screen's alert: a change that could not be saved. Writing false closes it.
    Q_PROPERTY(bool errorShown READ errorShown WRITE setErrorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    // What a deletion keeps so the expense can be made again. `id` names the deletion, not the
    // record: each deletion gets a new one.
    struct DeletedExpense {
        QUuid id;
        double amount = 0;
        Date date;
        std::string note;
        CategoryRef category;
        Date createdAt;
        // The occurrence it was, when it came from a rule: the expense made again is linked to it.
        std::optional<LedgerEntry> origin = std::nullopt;
        // The import it came from: the expense made again is that import's again.
        std::optional<std::int64_t> import = std::nullopt;
    };
    // What a change of a rule from this screen keeps for its Undo: the rule as it was, or the
    // deleted rule.
    struct RuleUndo {
        QUuid id;
        std::optional<RecurrenceRule> previous;
        std::optional<DeletedRule> deleted;
        QString text;
    };
    // The answers of the recurring question.
    enum RecurrenceScope { ThisOne = 0, ThisAndFollowing = 1, All = 2 };
    Q_ENUM(RecurrenceScope)

    explicit ExpensesViewModel(QObject* parent = nullptr);
    ~ExpensesViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    // The shown month's first instant: decided when the screen is built and changed only by the
    // shared "selectedMonth" (writing stores the first instant of the given date's month).
    [[nodiscard]] double month() const { return m_shownMonth; }
    void setMonth(double seconds);

    [[nodiscard]] ExpenseListModel* expenses() const { return m_list; }
    [[nodiscard]] qint64 totalCents() const { return m_totalCents; }
    [[nodiscard]] QString totalText() const;
    [[nodiscard]] int itemCount() const { return m_itemCount; }
    [[nodiscard]] QString itemCountText() const;
    [[nodiscard]] bool isEmpty() const { return !m_loading && m_itemCount == 0; }
    [[nodiscard]] bool loading() const { return m_loading; }

    [[nodiscard]] qint64 plannedCents() const { return m_plannedCents; }
    [[nodiscard]] QString plannedText() const;
    [[nodiscard]] int plannedCount() const { return m_plannedCount; }
    [[nodiscard]] DueListModel* due() const { return m_due; }
    // "Add" on a due occurrence: it becomes an expense with the typed amount (the rule keeps its
    // own). False, with the alert saying why, when the amount is not acceptable or the save failed.
    Q_INVOKABLE bool addDue(int row, const QString& amountText);
    // "Skip": the occurrence is answered without an expense.
    Q_INVOKABLE bool skipDue(int row);
    [[nodiscard]] bool undoVisible() const { return m_deleted.has_value() || m_ruleUndo.has_value(); }
    [[nodiscard]] QString undoText() const;
    [[nodiscard]] bool scopeQuestionShown() const { return m_question.has_value(); }
    [[nodiscard]] bool scopeQuestionDeletes() const { return m_question && m_question->deletes; }
    [[nodiscard]] QString scopeQuestionTitle() const;
    [[nodiscard]] QString scopeQuestionMessage() const;
    [[nodiscard]] qint64 editingRuleId() const { return m_editingRuleId; }
    [[nodiscard]] double editingOccurrence() const { return m_editingOccurrence; }
    [[nodiscard]] int editingScope() const { return m_editingScope; }
    // A row of the month list by its index: an expense as edit() and deleteExpense() take it, a
    // planned row through the recurring question.
    Q_INVOKABLE void editAt(int row);
    Q_INVOKABLE void deleteAt(int row);
    // The answer to the recurring question (RecurrenceScope); cancelScope() leaves all as it was.
    Q_INVOKABLE void answerScope(int scope);
    Q_INVOKABLE void cancelScope();
    [[nodiscard]] const std::optional<DeletedExpense>& deleted() const { return m_deleted; }

    [[nodiscard]] bool showingAdd() const { return m_showingAdd; }
    void setShowingAdd(bool showing);
    // The date proposed to the add form, fixed when it was opened.
    [[nodiscard]] double addDate() const { return m_addDate; }
    [[nodiscard]] qint64 editingId() const { return m_editingId; }
    [[nodiscard]] double editingDate() const { return m_editingDate; }

    [[nodiscard]] bool errorShown() const { return m_error.shown(); }
    void setErrorShown(bool shown);
    [[nodiscard]] QString errorMessage() const { return m_error.message(); }

    // Both add buttons: a light haptic, then the form opens with the proposed date.
    Q_INVOKABLE void add();
    // A tapped row, its menu's "Edit", Enter on it, or a search result: a light haptic, then the
    // form opens on that expense. `date` (its date) finds it at once; any record of the store
    // can be edited, shown in this month or not.
    Q_INVOKABLE void edit(qint64 id, double date = 0);
    // Deletes the shown expense with this identity, saves, and shows the undo banner for it. A
    // deletion that cannot be saved brings the row back and says why. An expense that came from
    // a rule asks the recurring question first.
    // `answered`: the recurring question was answered "This one".
    Q_INVOKABLE void deleteExpense(qint64 id, bool answered = false);
    // Makes the expense of the banner's deletion again and hides the banner; when that cannot be
    // saved the banner stays for another try and the alert says why.
    Q_INVOKABLE void undo();
    // The day headers read "Today" and "Yesterday" afresh (after midnight, on returning to the app).
    Q_INVOKABLE void refreshDayTitles();
    // Starts the six seconds of the recurring-expenses banner when it shows.
    void timeRecurringBanner();

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void plannedChanged();
    void environmentChanged();
    // Another month is about to come into the list's rows (monthChanged follows once it is in).
    void monthChanging();
    void monthChanged();
    void totalsChanged();
    void undoChanged();
    void showingAddChanged();
    void errorChanged();
    void scopeQuestionChanged();

  private:
    // The edit or deletion waiting for the recurring question's answer: an expense from a rule
    // (with its occurrence) or a planned row (no expense).
    struct Question {
        bool deletes = false;
        ExpenseRef expense;
        RuleID rule = 0;
        CalendarDay day;
    };
    void ask(Question question);
    void openForm(const ExpenseRef& expense, RuleID rule, CalendarDay day, int scope);
    void deleteWithScope(const Question& question, int scope);
    // A snapshot of the expense for Undo, with the occurrence it came from.
    [[nodiscard]] DeletedExpense snapshotOf(const ExpenseRef& expense) const;
    // Shows the undo banner for these (either may be empty) and starts its six seconds.
    void offerUndo(std::optional<DeletedExpense> expense, std::optional<RuleUndo> rule);
    void showFailure(const QString& message);
    [[nodiscard]] std::vector<ExpenseListModel::PlannedRow> plannedRows() const;
    [[nodiscard]] CalendarDay today() const;
    void reload();
    // Emits totalsChanged when the totals changed, or always when `changed` (the loading state moved).
    void updateTotals(bool changed = false);
    [[nodiscard]] bool shownMonthLoaded() const;
    void hideBanner(const QUuid& id);
    // Saves the change just made; false (with the alert shown) when it could not be saved.
    bool saveChange(const StoreWrite& alsoWrite = {});

    QPointer<AppEnvironment> m_environment;
    std::uint64_t m_recurringBanner = 0; // only the latest timing of the banner counts
    std::shared_ptr<void> m_rulesObserver;
    DueListModel* m_due = nullptr;
    qint64 m_plannedCents = 0;
    int m_plannedCount = 0;
    // The month's plan (header, Due list, planned rows); `resetList` reads the whole list anew.
    void updatePlanned(bool resetList = false);
    // Plans the months beside the shown one a moment after it is shown, once its frame is drawn.
    QTimer* m_planAhead = nullptr;
    ModelContext* m_context = nullptr;
    ContextSubscription m_subscription;
    ExpenseListModel* m_list;
    qint64 m_totalCents = 0;
    int m_itemCount = 0;
    bool m_loading = false;
    double m_shownMonth = 0;
    std::optional<DeletedExpense> m_deleted;
    std::optional<RuleUndo> m_ruleUndo;
    std::optional<Question> m_question;
    std::shared_ptr<const MonthPlan> m_plan = std::make_shared<const MonthPlan>();
    qint64 m_editingRuleId = 0;
    double m_editingOccurrence = 0;
    int m_editingScope = 0;
    bool m_showingAdd = false;
    double m_addDate = 0;
    qint64 m_editingId = 0;
    double m_editingDate = 0;
    ErrorAlert m_error;
};

} // namespace purslet
