#pragma once

#include "AppEnvironment.h"
#include "Models/BudgetPlan.h"
#include "Store/ContextSubscription.h"
#include "Store/ModelContext.h"
#include "Views/Components/ErrorAlert.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace purslet {

// Settings' "Budgets": the overall budget and one row per category with this month's amount,
// and the editor of one of them (the amount typed as in the add form, the carry-over mode,
// "Remove Budget"). A change applies from this month on; earlier months keep theirs.
class BudgetsViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    // One map per budget: key (0 overall, else the category's identity), title, emoji,
    // hasBudget, value (this month's amount and what it carried, or "None"), subtitle (the
    // carry-over mode), accessibleName.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorChanged)
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY editorChanged)
    // The editor's budget already applies this month ("Remove Budget" is offered).
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY editorChanged)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    Q_PROPERTY(int carryOver READ carryOver WRITE setCarryOver NOTIFY carryOverChanged)
    Q_PROPERTY(QStringList carryOverNames READ carryOverNames NOTIFY rowsChanged)
    // Why the typed amount was refused, empty when it was not.
    Q_PROPERTY(QString problemText READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool errorShown READ errorShown WRITE setErrorShown NOTIFY errorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)

  public:
    explicit BudgetsViewModel(QObject* parent = nullptr);
    ~BudgetsViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    [[nodiscard]] QVariantList rows() const { return m_rows; }
    [[nodiscard]] bool editorOpen() const { return m_editing.has_value(); }
    [[nodiscard]] QString editorTitle() const;
    [[nodiscard]] bool canRemove() const;
    [[nodiscard]] QString amountText() const { return m_amountText; }
    void setAmountText(const QString& text);
    [[nodiscard]] int carryOver() const { return m_carryOver; }
    void setCarryOver(int mode);
    [[nodiscard]] static QStringList carryOverNames();
    [[nodiscard]] QString problemText() const { return m_problem; }
    [[nodiscard]] bool errorShown() const { return m_error.shown(); }
    void setErrorShown(bool shown);
    [[nodiscard]] QString errorMessage() const { return m_error.message(); }

    // Opens the editor on a budget: 0 the overall one, else a category's identity.
    Q_INVOKABLE void edit(qint64 key);
    Q_INVOKABLE void cancelEdit();
    // Sets the typed amount and mode from this month on and closes the editor; false with the
    // reason shown (the amount refused, or the save failed).
    Q_INVOKABLE bool save();
    // "Remove Budget": ends it from this month on and closes the editor.
    Q_INVOKABLE bool removeBudget();

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void environmentChanged();
    void rowsChanged();
    void editorChanged();
    void amountTextChanged();
    void carryOverChanged();
    void problemChanged();
    void errorChanged();

  private:
    void reload();
    void setProblem(const QString& problem);
    bool finish(const std::optional<StoreError>& error);
    [[nodiscard]] BudgetKey keyOf(qint64 key) const;
    [[nodiscard]] QString titleOf(qint64 key) const;

    QPointer<AppEnvironment> m_environment;
    ContextSubscription m_subscription;
    QVariantList m_rows;
    std::optional<qint64> m_editing;
    QString m_amountText;
    int m_carryOver = 0;
    QString m_problem;
    ErrorAlert m_error;
};

} // namespace purslet
