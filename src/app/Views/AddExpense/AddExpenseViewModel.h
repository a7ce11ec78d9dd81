#pragma once

#include "AppEnvironment.h"
#include "Store/ModelContext.h"
#include "Views/AddExpense/AddExpenseCategoryModel.h"
#include "Views/Components/ErrorAlert.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace purslet {

// The add-expense form: the amount as typed (and whether it is acceptable), the category
// chips, the date, the note, and saving one new expense. Given an expense (`expenseId`), the
// same form edits that record in place instead: every field starts from the record and Save
// changes it under the same rules.
class AddExpenseViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(double defaultDate READ defaultDate WRITE setDefaultDate NOTIFY defaultDateChanged)
    // The expense to edit (0: a new one), and its date as a hint to find it quickly.
    Q_PROPERTY(qint64 expenseId READ expenseId WRITE setExpenseId NOTIFY editingChanged)
    Q_PROPERTY(double expenseDate READ expenseDate WRITE setExpenseDate NOTIFY editingChanged)
    // The form edits occurrences of a recurring rule (0: none): from this occurrence (its day as
    // the instant its expense has), in this scope (0 this one, 1 this and following, 2 all).
    // With no expenseId it edits a planned occurrence, whose day stays its own.
    Q_PROPERTY(qint64 ruleId READ ruleId WRITE setRuleId NOTIFY editingChanged)
    Q_PROPERTY(double occurrenceDate READ occurrenceDate WRITE setOccurrenceDate NOTIFY editingChanged)
    Q_PROPERTY(int scope READ scope WRITE setScope NOTIFY editingChanged)
    Q_PROPERTY(bool dayFixed READ dayFixed NOTIFY editingChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString title READ title NOTIFY editingChanged)
    Q_PROPERTY(double date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY dateChanged)
    Q_PROPERTY(int dateYear READ dateYear NOTIFY dateChanged)
    Q_PROPERTY(int dateMonth READ dateMonth NOTIFY dateChanged)
    Q_PROPERTY(int dateDay READ dateDay NOTIFY dateChanged)
    // The day picker: whether it is open, and the month its grid shows (month 1-12) with its title.
    Q_PROPERTY(bool pickerShown READ pickerShown WRITE setPickerShown NOTIFY pickerChanged)
    Q_PROPERTY(int pickerYear READ pickerYear NOTIFY pickerChanged)
    Q_PROPERTY(int pickerMonth READ pickerMonth NOTIFY pickerChanged)
    Q_PROPERTY(QString pickerTitle READ pickerTitle NOTIFY pickerChanged)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY amountTextChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    Q_PROPERTY(purslet::AddExpenseCategoryModel* categories READ categories CONSTANT)
    Q_PROPERTY(qint64 selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged)
    Q_PROPERTY(bool amountFocused READ amountFocused WRITE setAmountFocused NOTIFY amountFocusedChanged)
    // The form's alert: the expense could not be saved. Writing false closes it.
    Q_PROPERTY(bool errorShown READ errorShown WRITE setErrorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    // The longest note the form takes, in user-perceived characters.
    static constexpr qsizetype maximumNoteLength = 500;

    explicit AddExpenseViewModel(QObject* parent = nullptr);
    ~AddExpenseViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    // The date the presenter proposes; it becomes the form's date.
    [[nodiscard]] double defaultDate() const { return m_defaultDate; }
    void setDefaultDate(double seconds);

    [[nodiscard]] qint64 expenseId() const { return m_expenseId; }
    void setExpenseId(qint64 id);
    [[nodiscard]] double expenseDate() const { return m_expenseDate; }
    void setExpenseDate(double seconds);
    [[nodiscard]] qint64 ruleId() const { return m_ruleId; }
    void setRuleId(qint64 id);
    [[nodiscard]] double occurrenceDate() const { return m_occurrenceDate; }
    void setOccurrenceDate(double seconds);
    [[nodiscard]] int scope() const { return m_scope; }
    void setScope(int scope);
    // A planned occurrence keeps its day (a rule's days change in its editor).
    [[nodiscard]] bool dayFixed() const { return m_plannedLoaded; }
    // True once the form holds the record (or the planned occurrence) it edits.
    [[nodiscard]] bool editing() const { return m_editing != nullptr || m_plannedLoaded; }
    [[nodiscard]] const ExpenseRef& editedExpense() const { return m_editing; }
    // "New expense", or "Edit Expense" while editing.
    [[nodiscard]] QString title() const;
    // The text the amount field shows for an amount: what typing it gives (the shortest decimal
    // that reads back as exactly that amount, at least two fraction digits when it has any), with
    // the decimal separator of the field's placeholder.
    [[nodiscard]] static QString amountTextOf(double amount);

    [[nodiscard]] double date() const { return m_date; }
    void setDate(double seconds);
    // The calendar day of the date, as the date field shows it.
    [[nodiscard]] QString dateText() const;
    [[nodiscard]] int dateYear() const;
    [[nodiscard]] int dateMonth() const; // 1-12
    [[nodiscard]] int dateDay() const;

    [[nodiscard]] QString amountText() const { return m_amountText; }
    void setAmountText(const QString& text);
    // The typed amount in whole cents, or none when the text is not an acceptable amount.
    [[nodiscard]] std::optional<std::int64_t> amountCents() const;
    [[nodiscard]] bool canSave() const { return amountCents().has_value(); }

    [[nodiscard]] QString note() const { return m_note; }
    // The note as typed, line breaks included; only its first maximumNoteLength characters.
    void setNote(const QString& note);

    [[nodiscard]] AddExpenseCategoryModel* categories() const { return m_categories; }
    [[nodiscard]] qint64 selectedCategoryId() const;
    [[nodiscard]] const CategoryRef& selectedCategory() const { return m_selected; }
    // True when this category is the selected one.
    Q_INVOKABLE bool isSelected(qint64 categoryId) const;

    [[nodiscard]] bool amountFocused() const { return m_amountFocused; }
    void setAmountFocused(bool focused);

    [[nodiscard]] bool errorShown() const { return m_error.shown(); }
    void setErrorShown(bool shown);
    [[nodiscard]] QString errorMessage() const { return m_error.message(); }

    // The form appears: the first category is preselected when none is, and the amount field
    // takes the focus after 0.35 seconds.
    Q_INVOKABLE void appear();
    // The same form presented again (a side panel keeps its form): everything starts afresh for
    // the expense `id` (0: a new one proposed on `defaultDate`), as a newly made form would.
    Q_INVOKABLE void begin(qint64 id, double expenseDate, double defaultDate, qint64 ruleId = 0,
                           double occurrenceDate = 0, int scope = 0);
    // A tapped chip: a selection haptic, then that category is selected (tapping it again keeps it).
    Q_INVOKABLE void selectCategory(qint64 categoryId);
    [[nodiscard]] bool pickerShown() const { return m_pickerShown; }
    void setPickerShown(bool shown);
    [[nodiscard]] int pickerYear() const { return m_pickerYear; }
    [[nodiscard]] int pickerMonth() const { return m_pickerMonth; }
    [[nodiscard]] QString pickerTitle() const;
    // Opens the day picker on the month of the form's date.
    Q_INVOKABLE void openPicker();
    // The picker's arrows: the grid shows a month so many months later (earlier when negative).
    Q_INVOKABLE void stepPicker(int months);
    // A day picked in the calendar, at the time of day the date already has; the picker closes.
    Q_INVOKABLE void pickDay(int year, int month, int day);
    // "Cancel": a light haptic, nothing stored, the form closes.
    Q_INVOKABLE void cancel();
    // "Save": creates the expense (or changes the edited one in place: same identity, same
    // createdAt) and saves; then a success haptic and the form closes. When the save fails nothing
    // is kept, the error haptic plays, the alert says why and the form stays open with what was
    // typed.
    Q_INVOKABLE void save();

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void environmentChanged();
    void defaultDateChanged();
    void editingChanged();
    void dateChanged();
    void amountTextChanged();
    void noteChanged();
    void selectionChanged();
    void amountFocusedChanged();
    void errorChanged();
    void pickerChanged();
    // The form is done (saved or cancelled) and asks to be closed.
    void finished();

  private:
    void select(const CategoryRef& category);
    // Fills the form from the record to edit, once the context and the identity are known.
    void loadEditedExpense();
    void saveEdit(double amount);
    // Fills the form from the planned occurrence of the rule.
    void loadPlannedOccurrence();
    // Saves the form into the rule as the scope says (and into the edited expense, if any).
    void saveToRule();
    // Applies the form to the edited expense without saving; false when it cannot.
    bool applyToExpense(double amount);
    void saveAndFinish();

    QPointer<AppEnvironment> m_environment;
    ModelContext* m_context = nullptr;
    ContextSubscription m_subscription;
    AddExpenseCategoryModel* m_categories;
    double m_defaultDate = 0;
    double m_date = 0;
    QString m_amountText;
    QString m_note;
    CategoryRef m_selected;
    qint64 m_expenseId = 0;
    double m_expenseDate = 0;
    ExpenseRef m_editing;
    qint64 m_ruleId = 0;
    double m_occurrenceDate = 0;
    int m_scope = 0;
    bool m_plannedLoaded = false;
    // The note as the form first showed it: an untouched note is left as stored (the field only
    // takes the first maximumNoteLength characters of a longer one).
    QString m_loadedNote;
    bool m_amountFocused = false;
    bool m_appeared = false;
    bool m_finished = false;
    ErrorAlert m_error;
    bool m_pickerShown = false;
    int m_pickerYear = 2000;
    int m_pickerMonth = 1;
};

} // namespace purslet
