/*
 * Keeps the overall budget's figures for one month and signals when they, the month's progress or
 * the language differ from what was kept. Changes of the store, budgets, rules, day, month or
 * environment all lead to update(), which computes everything again and compares it with the last
 * result. The share and text getters work from the kept figures on demand and give zero or an
 * empty text unless the status is ready.
 */
#include "Views/Budgets/BudgetSummaryViewModel.h"

#include "Localization/L10n.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RuleRepository.h"
#include "Support/Calendar.h"
#include "Support/Clock.h"
#include "Views/Budgets/BudgetTexts.h"

#include <algorithm>

namespace purslet {

BudgetSummaryViewModel::BudgetSummaryViewModel(QObject* parent) : QObject(parent) {}

BudgetSummaryViewModel::~BudgetSummaryViewModel() = default;

void BudgetSummaryViewModel::setEnvironment(AppEnvironment* environment) {
    if (environment == m_environment)
        return;
    // Without these disconnects the previous environment would go on triggering updates here. The
    // QPointer is null if that environment was already destroyed, and then there is nothing to
    // disconnect.
    if (m_environment) {
        disconnect(m_environment, nullptr, this, nullptr);
        disconnect(m_environment->budgets(), nullptr, this, nullptr);
        disconnect(&m_environment->dayFollower(), nullptr, this, nullptr);
    }
    m_subscription.reset();
    m_rulesObserver.reset();
    m_environment = environment;
    if (m_environment) {
        m_subscription = m_environment->context().subscribe(*this);
        connect(m_environment->budgets(), &BudgetCenter::changed, this, &BudgetSummaryViewModel::update);
        connect(m_environment, &AppEnvironment::storeLoadedChanged, this, &BudgetSummaryViewModel::update);
        connect(&m_environment->dayFollower(), &DayFollower::dayChanged, this, &BudgetSummaryViewModel::update);
        // The callback captures this, so the returned handle is kept in a member and dropped when
        // the environment changes.
        m_rulesObserver = m_environment->rules().observe([this] { update(); });
    }
    // Runs before environmentChanged, so whoever handles that signal reads figures of the new
    // environment.
    update();
    emit environmentChanged();
}

void BudgetSummaryViewModel::setMonth(double seconds) {
    // Compares instants, not months: another instant of the same month computes again, but
    // figuresChanged stays silent if the result is equal.
    if (seconds == m_month)
        return;
    m_month = seconds;
    update();
    emit monthChanged();
}

void BudgetSummaryViewModel::contextDidChange(const ChangeSet&) {
    update();
}

void BudgetSummaryViewModel::update() {
    BudgetMonthResult result;
    double share = 0;
    if (m_environment) {
        const Date now = Clock::now();
        const MonthNumber month = monthNumber(Date(m_month));
        // Stays 0 for past and future months; the rules' plan is read for the current month only.
        std::int64_t planned = 0;
        if (month == monthNumber(now)) {
            const CalendarDay shown = calendarDay(Date(m_month));
            const RuleRepository& rules = m_environment->rules();
            planned = rules.monthPlan(shown.year, shown.month, m_environment->dayFollower().today())->plannedCents;
            // Counts full days before today: on the 10th of a 30-day month this is 9 / 30 = 0.3,
            // and on the 1st it is 0. The cast keeps the fraction.
            share = double(calendarDay(now).day - 1) / daysInMonth(month);
        } else if (month < monthNumber(now)) {
            share = 1;
        }
        result = m_environment->budgets()->book().figures(BudgetKey::overall(), month, now, planned);
    }
    const QString language = QString::fromStdString(L10n::effectiveCode());
    // The language is compared too because the texts are built when read: equal numbers still need
    // a signal after a language change. The figures count only when the status is ready.
    const bool same = result.status == m_status && share == m_monthShare && language == m_language &&
                      (result.status != BudgetMonthResult::Status::ready ||
                       (result.figures.amountCents == m_figures.amountCents &&
                        result.figures.carriedCents == m_figures.carriedCents &&
                        result.figures.spentCents == m_figures.spentCents &&
                        result.figures.plannedCents == m_figures.plannedCents &&
                        result.figures.leftCents == m_figures.leftCents &&
                        result.figures.daysLeft == m_figures.daysLeft && result.figures.timing == m_figures.timing));
    // Stored before the signal, since the getters its handlers call read these members.
    m_status = result.status;
    m_figures = result.figures;
    m_monthShare = share;
    m_language = language;
    if (!same)
        emit figuresChanged();
}

double BudgetSummaryViewModel::spentShare() const {
    const std::int64_t available = m_figures.availableCents();
    if (!ready() || m_figures.spentCents <= 0)
        return 0;
    // Something was spent with nothing available: the bar is full, and the division below never
    // meets zero.
    if (available <= 0)
        return 1;
    return std::min(1.0, double(m_figures.spentCents) / double(available));
}

double BudgetSummaryViewModel::plannedShare() const {
    const std::int64_t available = m_figures.availableCents();
    if (!ready() || m_figures.plannedCents <= 0 || available <= 0)
        return 0;
    // Planned takes only the room that spent leaves. With 300.00 available, 240.00 spent and 90.00
    // planned, spent is 0.8 and planned is cut from 0.3 to 0.2.
    return std::min(1.0 - spentShare(), double(m_figures.plannedCents) / double(available));
}

QString BudgetSummaryViewModel::amountText() const {
    if (!ready())
        return {};
    return QString::fromStdString(BudgetTexts::amountWithCarried(m_figures));
}

QString BudgetSummaryViewModel::lineText() const {
    if (!ready())
        return {};
    return QString::fromStdString(BudgetTexts::summaryLine(m_figures));
}

QString BudgetSummaryViewModel::accessibleText() const {
    if (!ready())
        return {};
    return QString::fromStdString(L10n::t("Overall budget")) + QStringLiteral(", ") + amountText() +
           QStringLiteral(", ") + lineText();
}

} // namespace purslet
