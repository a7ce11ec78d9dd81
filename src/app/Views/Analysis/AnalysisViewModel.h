#pragma once

#include "Analysis/AnalysisComputations.h"
#include "AppEnvironment.h"
#include "Store/ModelContext.h"
#include "Views/Analysis/AnalysisSliceModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <bitset>
#include <cstdint>
#include <vector>

namespace purslet {

// The analysis screen's values for the shared shown month: the month's total, its category
// slices (for the ring and the breakdown rows) and the six-month series. They are computed when
// the store, the month or the language changes and kept until then; a store change recomputes
// only what it can reach (the shown month's slices, the series months it touches).
class AnalysisViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(double month READ month NOTIFY monthChanged)
    Q_PROPERTY(qint64 totalCents READ totalCents NOTIFY totalChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalChanged)
    Q_PROPERTY(bool hasSlices READ hasSlices NOTIFY slicesChanged)
    Q_PROPERTY(purslet::AnalysisSliceModel* slices READ slices CONSTANT)
    Q_PROPERTY(QList<qreal> sliceValues READ sliceValues NOTIFY slicesChanged)
    Q_PROPERTY(QVariantList sliceColors READ sliceColors NOTIFY slicesChanged)
    Q_PROPERTY(QStringList sliceNames READ sliceNames NOTIFY slicesChanged)
    Q_PROPERTY(QList<qreal> monthValues READ monthValues NOTIFY seriesChanged)
    Q_PROPERTY(QStringList monthLabels READ monthLabels NOTIFY seriesChanged)
    // Beside monthValues: what the overall budget made available in each month (cents), NaN
    // for a month without one.
    Q_PROPERTY(QList<qreal> monthBudgets READ monthBudgets NOTIFY seriesChanged)
    // The shown month or the months of its bars are not all read yet: the screen shows a busy
    // indicator and no total, slices or bars until they are.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // False while nobody sees the figures (the tab is not shown): what changes meanwhile (the
    // shared month, the store, the budgets, the language) is read once, when it is seen again.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

  public:
    explicit AnalysisViewModel(QObject* parent = nullptr);
    ~AnalysisViewModel() override;
    AnalysisViewModel(const AnalysisViewModel&) = delete;
    AnalysisViewModel& operator=(const AnalysisViewModel&) = delete;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    // The shown month's first instant (seconds since 1970).
    [[nodiscard]] double month() const { return m_month.seconds; }
    [[nodiscard]] qint64 totalCents() const { return m_totalCents; }
    [[nodiscard]] QString totalText() const { return m_totalText; }
    [[nodiscard]] bool hasSlices() const { return m_slices.count() > 0; }
    [[nodiscard]] AnalysisSliceModel* slices() { return &m_slices; }
    [[nodiscard]] QList<qreal> sliceValues() const;
    [[nodiscard]] QVariantList sliceColors() const;
    [[nodiscard]] QStringList sliceNames() const;
    [[nodiscard]] QList<qreal> monthValues() const;
    [[nodiscard]] QStringList monthLabels() const;
    [[nodiscard]] QList<qreal> monthBudgets() const { return m_monthBudgets; }
    [[nodiscard]] const std::vector<MonthTotal>& series() const { return m_series; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);

    // Shows another month here and on the expenses tab.
    Q_INVOKABLE void selectMonth(double seconds);

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void environmentChanged();
    void monthChanged();
    void totalChanged();
    void slicesChanged();
    void seriesChanged();
    void loadingChanged();
    void activeChanged();

  private:
    using MonthMask = std::bitset<monthSeriesLength>;

    void detach();
    // Everything again: after a new month, a new language, or a reset of the store.
    void recomputeAll();
    void recomputeEverything();
    // Something changed while inactive: read a moment after the changes stop.
    void markStale();
    // The shown month and the months of its bars are all in the context.
    [[nodiscard]] bool rangeLoaded() const;
    void recomputeSlices();
    void recomputeSeriesMonths(MonthMask months);
    // The budgets beside the slices and the bars (they follow the month sums of the budgets).
    void applyBudgets(std::vector<AnalysisSliceModel::Row>& rows);
    // Emits seriesChanged when the budget line moved (or always when `changed`).
    void recomputeMonthBudgets(bool changed);
    // Which series months hold `date`.
    [[nodiscard]] MonthMask monthsHolding(Date date) const;

    QPointer<AppEnvironment> m_environment;
    ModelContext* m_context = nullptr;
    ContextSubscription m_subscription;
    Date m_month;
    Date m_nextMonth; // the month the next recomputation shows
    MonthRange m_shownRange;
    std::int64_t m_totalCents = 0;
    QString m_totalText;
    AnalysisSliceModel m_slices;
    std::vector<MonthTotal> m_series;
    std::vector<MonthRange> m_seriesRanges; // beside m_series
    QList<qreal> m_monthBudgets;
    bool m_loading = false;
    bool m_active = true;
    bool m_stale = false; // something changed while inactive
    // While inactive, what changed is read once the changes have stopped for a moment (one
    // turn, however many changes came): a later showing of the tab has nothing to compute.
    QTimer m_idleRefresh;
};

} // namespace purslet
