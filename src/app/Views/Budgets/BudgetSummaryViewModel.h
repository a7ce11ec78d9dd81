#pragma once

#include "AppEnvironment.h"
#include "Budgets/BudgetFigures.h"
#include "Store/ContextSubscription.h"
#include "Store/ModelContext.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace purslet {

// The overall budget of the shown month, under the month total: spent, planned (what the
// recurring rules still bring this month) and free as shares of what is available, how far the
// month has gone, and the one line ("160.00 € left · 12 days · 13.33 € a day"). Nothing shows
// without an overall budget for the month; while the month's records load it waits, as the
// month total does.
class BudgetSummaryViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    // Any instant of the month to show (the expenses tab's month).
    Q_PROPERTY(double month READ month WRITE setMonth NOTIFY monthChanged)
    // An overall budget applies to the month.
    Q_PROPERTY(bool hasBudget READ hasBudget NOTIFY figuresChanged)
    // The figures wait for the month's records (or the months a carry-over reads).
    Q_PROPERTY(bool loading READ loading NOTIFY figuresChanged)
    // 0 past, 1 this month, 2 a future month.
    Q_PROPERTY(int timing READ timing NOTIFY figuresChanged)
    Q_PROPERTY(bool over READ over NOTIFY figuresChanged)
    // Shares of what is available, each 0 to 1, together at most 1.
    Q_PROPERTY(double spentShare READ spentShare NOTIFY figuresChanged)
    Q_PROPERTY(double plannedShare READ plannedShare NOTIFY figuresChanged)
    // How far the month has gone (0 to 1): the days before today of this month, 1 for a past
    // month, 0 for a future one.
    Q_PROPERTY(double monthShare READ monthShare NOTIFY figuresChanged)
    // "300,00 € + 45,00 € carried".
    Q_PROPERTY(QString amountText READ amountText NOTIFY figuresChanged)
    Q_PROPERTY(QString lineText READ lineText NOTIFY figuresChanged)
    Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY figuresChanged)

  public:
    explicit BudgetSummaryViewModel(QObject* parent = nullptr);
    ~BudgetSummaryViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);
    [[nodiscard]] double month() const { return m_month; }
    void setMonth(double seconds);

    [[nodiscard]] bool hasBudget() const { return m_status != BudgetMonthResult::Status::none; }
    [[nodiscard]] bool loading() const { return m_status == BudgetMonthResult::Status::waiting; }
    [[nodiscard]] int timing() const { return int(m_figures.timing); }
    [[nodiscard]] bool over() const { return ready() && m_figures.over(); }
    [[nodiscard]] double spentShare() const;
    [[nodiscard]] double plannedShare() const;
    [[nodiscard]] double monthShare() const { return m_monthShare; }
    [[nodiscard]] QString amountText() const;
    [[nodiscard]] QString lineText() const;
    [[nodiscard]] QString accessibleText() const;
    [[nodiscard]] const BudgetFigures& figures() const { return m_figures; }

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void environmentChanged();
    void monthChanged();
    void figuresChanged();

  private:
    void update();
    [[nodiscard]] bool ready() const { return m_status == BudgetMonthResult::Status::ready; }

    QPointer<AppEnvironment> m_environment;
    ContextSubscription m_subscription;
    std::shared_ptr<void> m_rulesObserver;
    double m_month = 0;
    BudgetMonthResult::Status m_status = BudgetMonthResult::Status::none;
    BudgetFigures m_figures;
    double m_monthShare = 0;
    QString m_language;
};

} // namespace purslet
