#pragma once

#include "Recurrence/RuleRepository.h"

#include "AppEnvironment.h"
#include "Views/Components/ErrorAlert.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace purslet {

// The recurring expenses screen: the list of rules (next date, amount, category, frequency in
// words) with pause/resume and delete (with Undo), and the rule editor (new or existing rule).
// The editor's fields live here until save(); what it says (the next five dates, how many past
// occurrences saving adds, the reason it cannot save) follows every field at once.
class RecurringViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    // One map per rule, ascending by id: ruleId, title, amountText, frequencyText, nextDateText,
    // paused, accessibleName.
    Q_PROPERTY(QVariantList rules READ rules NOTIFY rulesChanged)
    Q_PROPERTY(int count READ count NOTIFY rulesChanged)
    // The last deletion can be undone (the banner shows).
    Q_PROPERTY(bool canUndoDelete READ canUndoDelete NOTIFY undoChanged)
    Q_PROPERTY(QString undoText READ undoText NOTIFY undoChanged)

    // The editor: open or not, for a new rule (editingId 0) or an existing one.
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorChanged)
    Q_PROPERTY(qint64 editingId READ editingId NOTIFY editorChanged)
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY editorChanged)
    // The editor makes an existing expense recurring: the new rule starts on its day, and the
    // expense is its first occurrence.
    Q_PROPERTY(bool repeating READ repeating NOTIFY editorChanged)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY formChanged)
    // The category's id, 0 for none; categories: maps of id and title, "None" first.
    Q_PROPERTY(qint64 categoryId READ categoryId WRITE setCategoryId NOTIFY formChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY editorChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY formChanged)
    // Days as YYYY-MM-DD.
    Q_PROPERTY(QString startText READ startText WRITE setStartText NOTIFY formChanged)
    // Frequency: 0 daily, 1 weekly, 2 monthly, 3 yearly.
    Q_PROPERTY(int frequency READ frequency WRITE setFrequency NOTIFY formChanged)
    Q_PROPERTY(QString intervalText READ intervalText WRITE setIntervalText NOTIFY formChanged)
    // Weekly: bit 0 Monday ... bit 6 Sunday.
    Q_PROPERTY(int weekdays READ weekdays WRITE setWeekdays NOTIFY formChanged)
    Q_PROPERTY(QStringList weekdayNames READ weekdayNames NOTIFY editorChanged)
    // Monthly: the day of the month, or the last day.
    Q_PROPERTY(QString dayOfMonthText READ dayOfMonthText WRITE setDayOfMonthText NOTIFY formChanged)
    Q_PROPERTY(bool lastDayOfMonth READ lastDayOfMonth WRITE setLastDayOfMonth NOTIFY formChanged)
    // End: 0 never, 1 on a day, 2 after a count.
    Q_PROPERTY(int endKind READ endKind WRITE setEndKind NOTIFY formChanged)
    Q_PROPERTY(QString endDayText READ endDayText WRITE setEndDayText NOTIFY formChanged)
    Q_PROPERTY(QString endCountText READ endCountText WRITE setEndCountText NOTIFY formChanged)
    // Arrival: the occurrences wait on the Due list to be answered.
    Q_PROPERTY(bool asked READ asked WRITE setAsked NOTIFY formChanged)
    // What the form says.
    Q_PROPERTY(QString frequencyText READ frequencyText NOTIFY formChanged)
    Q_PROPERTY(QStringList nextDates READ nextDates NOTIFY formChanged)
    Q_PROPERTY(QString pastText READ pastText NOTIFY formChanged)
    Q_PROPERTY(QString problemText READ problemText NOTIFY formChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY formChanged)

    Q_PROPERTY(bool errorShown READ errorShown WRITE setErrorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    explicit RecurringViewModel(QObject* parent = nullptr);
    ~RecurringViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    [[nodiscard]] QVariantList rules() const;
    [[nodiscard]] int count() const;
    [[nodiscard]] bool canUndoDelete() const { return m_deleted.has_value(); }
    [[nodiscard]] QString undoText() const;

    [[nodiscard]] bool editorOpen() const { return m_editorOpen; }
    [[nodiscard]] qint64 editingId() const { return m_editingId; }
    [[nodiscard]] QString editorTitle() const;
    [[nodiscard]] QString amountText() const { return m_amountText; }
    void setAmountText(const QString& text);
    [[nodiscard]] qint64 categoryId() const { return m_categoryId; }
    void setCategoryId(qint64 id);
    [[nodiscard]] QVariantList categories() const;
    [[nodiscard]] QString note() const { return m_note; }
    void setNote(const QString& note);
    [[nodiscard]] QString startText() const { return m_startText; }
    void setStartText(const QString& text);
    [[nodiscard]] int frequency() const { return m_frequency; }
    void setFrequency(int frequency);
    [[nodiscard]] QString intervalText() const { return m_intervalText; }
    void setIntervalText(const QString& text);
    [[nodiscard]] int weekdays() const { return m_weekdays; }
    void setWeekdays(int bits);
    [[nodiscard]] static QStringList weekdayNames();
    [[nodiscard]] QString dayOfMonthText() const { return m_dayOfMonthText; }
    void setDayOfMonthText(const QString& text);
    [[nodiscard]] bool lastDayOfMonth() const { return m_lastDayOfMonth; }
    void setLastDayOfMonth(bool last);
    [[nodiscard]] int endKind() const { return m_endKind; }
    void setEndKind(int kind);
    [[nodiscard]] QString endDayText() const { return m_endDayText; }
    void setEndDayText(const QString& text);
    [[nodiscard]] QString endCountText() const { return m_endCountText; }
    void setEndCountText(const QString& text);
    [[nodiscard]] bool asked() const { return m_asked; }
    void setAsked(bool asked);

    [[nodiscard]] QString frequencyText() const;
    [[nodiscard]] QStringList nextDates() const;
    [[nodiscard]] QString pastText() const;
    [[nodiscard]] QString problemText() const;
    [[nodiscard]] bool canSave() const { return problemText().isEmpty(); }

    [[nodiscard]] bool errorShown() const { return m_error.shown(); }
    void setErrorShown(bool shown);
    [[nodiscard]] QString errorMessage() const { return m_error.message(); }

    // The rule the form describes, or why it cannot be one (a text in the interface language).
    struct FormRule {
        RecurrenceRule rule;
        QString problem;
    };
    [[nodiscard]] FormRule formRule() const;

    // Opens the editor on a new rule (today, monthly on today's day) or on a rule of the list.
    Q_INVOKABLE void newRule();
    Q_INVOKABLE void editRule(qint64 id);
    // "Repeat…" on an expense: the editor opens on a new monthly rule with the expense's amount,
    // category and note, starting on its day (an expense from a rule opens that rule instead).
    Q_INVOKABLE void repeatExpense(qint64 id, double date = 0);
    [[nodiscard]] bool repeating() const { return m_repeating != nullptr; }
    Q_INVOKABLE void toggleWeekday(int index);
    Q_INVOKABLE void cancelEdit();
    // Saves the form (a new rule adds its past automatic occurrences); false, with the reason
    // shown, when it cannot be saved. The editor closes on success.
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool setPaused(qint64 id, bool paused);
    // Deletes the rule (its expenses stay); undoDelete() brings it back while the banner shows.
    Q_INVOKABLE bool deleteRule(qint64 id);
    Q_INVOKABLE bool undoDelete();
    Q_INVOKABLE void dismissUndo();

  signals:
    void environmentChanged();
    void rulesChanged();
    void undoChanged();
    void editorChanged();
    void formChanged();
    void errorChanged();

  private:
    void showFailure(const QString& message);
    void fill(const RecurrenceRule& rule);
    [[nodiscard]] CalendarDay today() const;
    [[nodiscard]] RuleRepository* repository() const;

    QPointer<AppEnvironment> m_environment;
    std::shared_ptr<void> m_observer;
    std::optional<DeletedRule> m_deleted;
    ExpenseRef m_repeating;
    bool m_editorOpen = false;
    qint64 m_editingId = 0;
    QString m_amountText;
    qint64 m_categoryId = 0;
    QString m_note;
    QString m_startText;
    int m_frequency = 2;
    QString m_intervalText = QStringLiteral("1");
    int m_weekdays = 0;
    QString m_dayOfMonthText = QStringLiteral("1");
    bool m_lastDayOfMonth = false;
    int m_endKind = 0;
    QString m_endDayText;
    QString m_endCountText;
    bool m_asked = false;
    ErrorAlert m_error;
};

} // namespace purslet
