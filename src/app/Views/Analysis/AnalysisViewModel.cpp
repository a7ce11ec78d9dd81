/*
 * Computes what the analysis screen shows for one month: the total, the category slices with their
 * budgets, and a series of month totals with overall budgets. Changes of month, language, load
 * state or budgets lead to a full pass; store changes arrive in contextDidChange, which refreshes
 * just the affected parts where it can. On an inactive screen both only mark the results stale, to
 * be rebuilt on activation or by the idle timer. The partial refreshes rely on the ranges and the
 * loading flag left by the last full pass.
 */
#include "Views/Analysis/AnalysisViewModel.h"

#include "Localization/DateFormatting.h"
#include "Localization/TextCompare.h"
#include "Models/Money.h"
#include "Platform/Theme.h"
#include "Views/Budgets/BudgetTexts.h"
#include "Views/Components/ShownText.h"
#include "Support/Clock.h"

#include <cmath>
#include <limits>

namespace purslet {

namespace {

// Past this many changed expenses one full pass is cheaper than finding their months.
constexpr std::size_t largeChange = 2000;

QString moneyText(std::int64_t cents) {
    return QString::fromStdString(Money::display(cents));
}

} // namespace

AnalysisViewModel::AnalysisViewModel(QObject* parent) : QObject(parent), m_slices(this) {
    m_idleRefresh.setSingleShot(true);
    m_idleRefresh.setInterval(300);
    connect(&m_idleRefresh, &QTimer::timeout, this, [this] {
        // The screen may have become active and caught up before the timer fired. The full pass is
        // called directly because recomputeAll would only mark an inactive screen stale again.
        if (!m_active && m_stale)
            recomputeEverything();
    });
}

// Starting a running timer restarts it, so a burst of changes costs one pass, 300 ms after the
// last of them.
void AnalysisViewModel::markStale() {
    m_stale = true;
    m_idleRefresh.start();
}

AnalysisViewModel::~AnalysisViewModel() {
    detach();
}

void AnalysisViewModel::detach() {
    m_subscription.reset();
    if (m_environment) {
        disconnect(m_environment, nullptr, this, nullptr);
        disconnect(m_environment->language(), nullptr, this, nullptr);
    }
    m_context = nullptr;
}

void AnalysisViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    detach();
    m_environment = environment;
    if (m_environment) {
        m_context = &m_environment->context();
        m_subscription = m_context->subscribe(*this);
        connect(m_environment, &AppEnvironment::selectedMonthChanged, this, [this] {
            // Only m_nextMonth moves here. m_month follows in the full pass, so on an inactive
            // screen it keeps matching the figures computed for it.
            m_nextMonth = Date(m_environment->selectedMonth());
            recomputeAll();
        });
        // The screen tree is rebuilt on a change of language; a model that outlives it follows too.
        connect(m_environment->language(), &LanguageStoreObject::selectionChanged, this,
                &AnalysisViewModel::recomputeAll);
        connect(m_environment, &AppEnvironment::storeLoadedChanged, this, [this] {
            if (m_loading)
                recomputeAll();
        });
        connect(m_environment->budgets(), &BudgetCenter::changed, this, &AnalysisViewModel::recomputeAll);
    }
    // The month is decided once for this screen; only the shared setting moves it.
    m_nextMonth = m_environment ? Date(m_environment->monthForNewScreen()) : Date();
    emit environmentChanged();
    // Runs for a null environment too: without a context no expenses are read and the series
    // becomes empty. On an inactive screen this only schedules the pass.
    recomputeAll();
}

// Writes the shared setting only; the new month comes back through selectedMonthChanged.
void AnalysisViewModel::selectMonth(double seconds) {
    if (m_environment)
        m_environment->setSelectedMonth(seconds);
}

// Needs m_context set and m_shownRange up to date. For a shown June, everything from the start of
// January to the end of June has to be in.
bool AnalysisViewModel::rangeLoaded() const {
    // The bars reach back five months before the shown one (as far as the calendar goes).
    Date first = m_shownRange.start;
    // Tries the farthest month first and settles for the first one the calendar can express; if
    // there is none, the shown month alone is checked.
    for (int back = monthSeriesLength - 1; back > 0; --back) {
        if (const std::optional<Date> moved = addingMonths(m_shownRange.start, -back)) {
            first = startOfMonth(*moved);
            break;
        }
    }
    return m_context->isLoaded(std::min(first, m_shownRange.start), m_shownRange.end);
}

void AnalysisViewModel::setActive(bool active) {
    if (m_active == active)
        return;
    // Set before the recompute below, which would otherwise take the screen for inactive and mark
    // it stale again.
    m_active = active;
    emit activeChanged();
    if (m_active && m_stale)
        recomputeAll();
}

void AnalysisViewModel::recomputeAll() {
    if (!m_active) {
        markStale();
        return;
    }
    recomputeEverything();
}

// The order matters: m_month gives m_shownRange, rangeLoaded reads that range, and m_loading then
// decides whether slices, series and budgets read any expenses at all.
void AnalysisViewModel::recomputeEverything() {
    m_idleRefresh.stop();
    m_stale = false;
    const bool monthMoved = m_nextMonth != m_month;
    m_month = m_nextMonth;
    m_shownRange = monthRange(m_month);
    if (monthMoved)
        emit monthChanged();
    // Months not loaded yet are not read (they would list part of their expenses): nothing is
    // shown for them until the background load has brought them in.
    const bool loading = m_context && !rangeLoaded();
    const bool loadingMoved = loading != m_loading;
    m_loading = loading;
    recomputeSlices();

    std::vector<MonthTotal> series =
        m_context && !m_loading ? monthlyTotals(*m_context, m_month) : std::vector<MonthTotal>();
    // Entry k is the range of series entry k; monthsHolding and recomputeSeriesMonths depend on
    // the two lists staying parallel.
    std::vector<MonthRange> ranges;
    ranges.reserve(series.size());
    for (const MonthTotal& value : series)
        ranges.push_back(monthRange(value.month));
    const bool changed =
        series.size() != m_series.size() ||
        !std::equal(series.begin(), series.end(), m_series.begin(),
                    [](const MonthTotal& a, const MonthTotal& b) {
                        return a.month == b.month && a.label == b.label && a.totalCents == b.totalCents;
                    });
    // Stored before the budgets are computed, since recomputeMonthBudgets walks m_series. It also
    // emits seriesChanged, once for totals and budgets together.
    m_series = std::move(series);
    m_seriesRanges = std::move(ranges);
    recomputeMonthBudgets(changed);
    // Announced last, so that whoever reacts to it finds the new slices and series in place.
    if (loadingMoved)
        emit loadingChanged();
}

void AnalysisViewModel::recomputeSlices() {
    const std::span<const ExpenseRef> expenses =
        m_context && !m_loading ? monthExpenses(*m_context, m_month) : std::span<const ExpenseRef>();
    const std::int64_t total = purslet::totalCents(expenses);
    const QString text = m_loading ? QString() : moneyText(total); // no total rather than a zero
    // The text is compared as well: when a month without expenses finishes loading, the total
    // stays 0 but the text goes from empty to a shown amount.
    if (total != m_totalCents || text != m_totalText) {
        m_totalCents = total;
        m_totalText = text;
        emit totalChanged();
    }

    std::vector<AnalysisSliceModel::Row> rows;
    for (const CategorySlice& slice : purslet::slices(expenses)) {
        // The key comes from the full name, through the same expression applyBudgets matches
        // categories with; the displayed name goes through ShownText::prefix and would not do for
        // that. The last four values mean "no budget" until applyBudgets fills them in.
        rows.push_back({QString::fromStdString(nfc(slice.name)), slice.id, ShownText::prefix(slice.name),
                        ShownText::prefix(slice.emoji), Theme::toQColor(slice.color), slice.amountCents,
                        moneyText(slice.amountCents),
                        QString::fromStdString(shareText(slice.amountCents, total)), false, 0.0, QString(), false});
    }
    // Done before the comparison, because row equality covers the budget fields too: a budget
    // change alone must update the slices.
    applyBudgets(rows);
    if (rows != m_slices.rows()) {
        m_slices.setRows(std::move(rows));
        emit slicesChanged();
    }
}

void AnalysisViewModel::recomputeSeriesMonths(MonthMask months) {
    // Without budgets only the months holding the changes can move; with them a carry-over
    // reaches every later month.
    if (!m_context || (months.none() && (!m_environment || m_environment->budgets()->book().plan().empty())))
        return;
    bool changed = false;
    // Months outside the mask keep their totals. With an empty mask nothing is summed again and
    // only the budgets below are refreshed.
    for (std::size_t k = 0; k < m_series.size() && k < monthSeriesLength; ++k) {
        if (!months.test(k))
            continue;
        const std::int64_t total =
            purslet::totalCents(m_context->expenses(m_seriesRanges[k].start, m_seriesRanges[k].end));
        if (total != m_series[k].totalCents) {
            m_series[k].totalCents = total;
            changed = true;
        }
    }
    // Called even when no total moved, as a budget may have; it emits nothing if both are
    // unchanged.
    recomputeMonthBudgets(changed);
}

// Fills the budget fields of rows whose categories have one and leaves the others as they are.
// Rows come from expenses read through m_context, so with rows present the context is set.
void AnalysisViewModel::applyBudgets(std::vector<AnalysisSliceModel::Row>& rows) {
    if (!m_environment || m_loading || rows.empty())
        return;
    BudgetBook& book = m_environment->budgets()->book();
    const MonthNumber month = monthNumber(m_month);
    const Date now = Clock::now();
    for (AnalysisSliceModel::Row& row : rows) {
        // A row groups the categories of one name; their budgets count together.
        std::int64_t spent = 0;
        std::int64_t available = 0;
        bool any = false;
        for (const CategoryRef& category : m_context->categories()) {
            if (QString::fromStdString(nfc(category->displayName())) != row.key)
                continue;
            // Only categories with ready figures count, on both sides of the ratio. If two
            // categories share a name and only one has a budget, with 5000 of 20000 cents spent,
            // the row reports those figures even though its own amount includes the other
            // category.
            const BudgetMonthResult result = book.figures(BudgetKey::of(category->persistentModelID()), month, now);
            if (result.status != BudgetMonthResult::Status::ready)
                continue;
            any = true;
            spent = Money::addCents(spent, result.figures.spentCents);
            available = Money::addCents(available, result.figures.availableCents());
        }
        if (!any)
            continue;
        row.hasBudget = true;
        row.budgetText = QString::fromStdString(BudgetTexts::spentOf(spent, available));
        row.budgetOver = spent > available;
        // Kept within 0 to 1: 3000 of 4000 gives 0.75, and 5000 of 4000 gives 1 with budgetOver
        // set. Any spending against nothing available also gives 1, which avoids dividing by zero.
        row.budgetShare = spent <= 0 ? 0.0 : available <= 0 ? 1.0 : std::min(1.0, double(spent) / double(available));
    }
}

// `changed` tells whether the caller already altered the totals, so that one signal covers both.
// While loading, the list of budgets is empty.
void AnalysisViewModel::recomputeMonthBudgets(bool changed) {
    QList<qreal> budgets;
    if (m_environment && !m_loading) {
        BudgetBook& book = m_environment->budgets()->book();
        const Date now = Clock::now();
        for (const MonthTotal& value : m_series) {
            // A month without a ready budget gets NaN rather than being left out, which keeps the
            // list parallel to m_series.
            const BudgetMonthResult result = book.figures(BudgetKey::overall(), monthNumber(value.month), now);
            budgets << (result.status == BudgetMonthResult::Status::ready
                            ? static_cast<qreal>(result.figures.availableCents())
                            : std::numeric_limits<qreal>::quiet_NaN());
        }
    }
    const bool same = budgets.size() == m_monthBudgets.size() &&
                      std::equal(budgets.begin(), budgets.end(), m_monthBudgets.begin(), [](qreal a, qreal b) {
                          // NaN never equals itself; without this case a single month lacking a
                          // budget would make every pass emit seriesChanged.
                          return (std::isnan(a) && std::isnan(b)) || a == b;
                      });
    if (!same)
        m_monthBudgets = budgets;
    if (changed || !same)
        emit seriesChanged();
}

// A date outside the series gives an empty mask. The second bound keeps k within the bits of the
// mask.
AnalysisViewModel::MonthMask AnalysisViewModel::monthsHolding(Date date) const {
    MonthMask mask;
    for (std::size_t k = 0; k < m_seriesRanges.size() && k < monthSeriesLength; ++k) {
        if (m_seriesRanges[k].contains(date))
            mask.set(k);
    }
    return mask;
}

void AnalysisViewModel::contextDidChange(const ChangeSet& changes) {
    if (!m_active) {
        markStale();
        return;
    }
    if (m_loading) {
        // Whatever changed meanwhile is read with the months once they are all in.
        if (rangeLoaded())
            recomputeAll();
        return;
    }
    // A large change or a reset goes through the full pass; below the limit each changed expense
    // is looked at for its month.
    const std::size_t changedExpenses =
        changes.insertedExpenses.size() + changes.deletedExpenses.size() + changes.updatedExpenses.size();
    if (changes.reset || changedExpenses > largeChange) {
        recomputeAll();
        return;
    }
    // A change to categories can alter names, colors or grouping without any expense changing, so
    // it refreshes the slices by itself.
    bool shownMonth = changes.touchesCategories();
    MonthMask months;
    for (const auto* list : {&changes.insertedExpenses, &changes.deletedExpenses, &changes.updatedExpenses}) {
        for (const ExpenseRef& expense : *list) {
            const Date date = expense->date();
            shownMonth = shownMonth || m_shownRange.contains(date);
            months |= monthsHolding(date);
        }
    }
    // Budgets carry over from earlier months: any change of expenses can move the budgets shown.
    const bool budgets = m_environment && !m_environment->budgets()->book().plan().empty();
    // With June shown and an expense added in March, the slices are left alone unless budgets
    // exist, while March's total is summed again either way if it is in the series.
    if (shownMonth || (budgets && changedExpenses > 0))
        recomputeSlices();
    recomputeSeriesMonths(months);
}

// Amounts in whole cents. sliceColors and sliceNames walk the same rows, so index i means the same
// slice in all three lists.
QList<qreal> AnalysisViewModel::sliceValues() const {
    QList<qreal> values;
    for (const AnalysisSliceModel::Row& row : m_slices.rows())
        values << static_cast<qreal>(row.amountCents);
    return values;
}

QVariantList AnalysisViewModel::sliceColors() const {
    QVariantList colors;
    for (const AnalysisSliceModel::Row& row : m_slices.rows())
        colors << row.color;
    return colors;
}

QStringList AnalysisViewModel::sliceNames() const {
    QStringList names;
    for (const AnalysisSliceModel::Row& row : m_slices.rows())
        names << row.name;
    return names;
}

// Whole cents in the order of m_series, like monthLabels and the budgets, so entry k is the same
// month in each. The list is empty while the months are loading.
QList<qreal> AnalysisViewModel::monthValues() const {
    QList<qreal> values;
    for (const MonthTotal& value : m_series)
        values << static_cast<qreal>(value.totalCents);
    return values;
}

QStringList AnalysisViewModel::monthLabels() const {
    QStringList labels;
    for (const MonthTotal& value : m_series)
        labels << QString::fromStdString(value.label);
    return labels;
}

} // namespace purslet
