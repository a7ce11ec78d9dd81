#pragma once

#include "AppEnvironment.h"
#include "Models/Category.h"
#include "Store/ModelContext.h"
#include "Views/Components/ErrorAlert.h"
#include "Views/Expenses/DueListModel.h"
#include "Views/Expenses/ExpenseListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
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
    };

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
    [[nodiscard]] bool undoVisible() const { return m_deleted.has_value(); }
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
    // deletion that cannot be saved brings the row back and says why.
    Q_INVOKABLE void deleteExpense(qint64 id);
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
    void monthChanged();
    void totalsChanged();
    void undoChanged();
    void showingAddChanged();
    void errorChanged();

  private:
    void reload();
    // Emits totalsChanged when the totals changed, or always when `changed` (the loading state moved).
    void updateTotals(bool changed = false);
    [[nodiscard]] bool shownMonthLoaded() const;
    void hideBanner(const QUuid& id);
    // Saves the change just made; false (with the alert shown) when it could not be saved.
    bool saveChange();

    QPointer<AppEnvironment> m_environment;
    std::uint64_t m_recurringBanner = 0; // only the latest timing of the banner counts
    std::shared_ptr<void> m_rulesObserver;
    DueListModel* m_due = nullptr;
    qint64 m_plannedCents = 0;
    int m_plannedCount = 0;
    void updatePlanned();
    ModelContext* m_context = nullptr;
    ContextSubscription m_subscription;
    ExpenseListModel* m_list;
    qint64 m_totalCents = 0;
    int m_itemCount = 0;
    bool m_loading = false;
    double m_shownMonth = 0;
    std::optional<DeletedExpense> m_deleted;
    bool m_showingAdd = false;
    double m_addDate = 0;
    qint64 m_editingId = 0;
    double m_editingDate = 0;
    ErrorAlert m_error;
};

} // namespace purslet
