#include "Views/Expenses/ExpensesViewModel.h"

#include "Analysis/ExpenseDays.h"
#include "Analysis/MonthExpenses.h"
#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Models/Money.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RuleRepository.h"
#include "Search/ExpenseSearch.h"
#include "Support/AmountParser.h"
#include "Store/StoreError.h"
#include "Support/Clock.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace purslet {

namespace {
constexpr int undoMilliseconds = 6000;
} // namespace

ExpensesViewModel::ExpensesViewModel(QObject* parent) : QObject(parent), m_list(new ExpenseListModel(this)) {
    m_due = new DueListModel(this);
}

ExpensesViewModel::~ExpensesViewModel() = default;

void ExpensesViewModel::setEnvironment(AppEnvironment* environment) {
    if (environment == m_environment)
        return;
    if (m_environment) {
        disconnect(m_environment, nullptr, this, nullptr);
        disconnect(&m_environment->dayFollower(), nullptr, this, nullptr);
    }
    m_subscription.reset();
    m_rulesObserver.reset();
    m_environment = environment;
    m_context = environment ? &environment->context() : nullptr;
    m_deleted.reset();
    m_shownMonth = 0;
    if (m_environment) {
        m_shownMonth = m_environment->monthForNewScreen();
        m_subscription = m_context->subscribe(*this);
        connect(m_environment, &AppEnvironment::selectedMonthChanged, this, [this] {
            m_shownMonth = m_environment->selectedMonth();
            reload();
            emit monthChanged();
        });
        connect(m_environment, &AppEnvironment::storeLoadedChanged, this, [this] {
            if (m_loading)
                reload();
        });
    }
    if (m_environment) {
        // "Today" and "Yesterday" move on with the app's day (midnight, a resume, a clock change).
        connect(&m_environment->dayFollower(), &DayFollower::dayChanged, this, &ExpensesViewModel::refreshDayTitles);
        // The banner of recurring expenses that arrived goes after the same six seconds as
        // the deletion's, counted while it shows.
        connect(m_environment, &AppEnvironment::recurringAddedChanged, this, &ExpensesViewModel::timeRecurringBanner);
        connect(this, &ExpensesViewModel::undoChanged, this, &ExpensesViewModel::timeRecurringBanner);
        timeRecurringBanner();
        m_rulesObserver = m_environment->rules().observe([this] { updatePlanned(); });
        connect(&m_environment->dayFollower(), &DayFollower::dayChanged, this, &ExpensesViewModel::updatePlanned);
    }
    reload();
    emit environmentChanged();
    emit monthChanged();
    emit undoChanged();
}

void ExpensesViewModel::updatePlanned() {
    qint64 cents = 0;
    int count = 0;
    if (m_environment) {
        const CalendarDay month = calendarDay(Date(m_shownMonth));
        const RuleRepository& rules = m_environment->rules();
        const MonthPlan plan =
            planMonth(rules.rules(), rules.ledger(), month.year, month.month, m_environment->dayFollower().today());
        cents = plan.plannedCents;
        count = int(plan.planned.size());
        m_due->reset(rules.dueList(m_environment->dayFollower().today()), m_context);
    } else {
        m_due->reset({}, nullptr);
    }
    if (cents == m_plannedCents && count == m_plannedCount)
        return;
    m_plannedCents = cents;
    m_plannedCount = count;
    emit plannedChanged();
}

bool ExpensesViewModel::addDue(int row, const QString& amountText) {
    const Occurrence* due = m_due->at(row);
    if (!m_environment || !due)
        return false;
    std::optional<QString> failure;
    const auto cents = parseAmount(amountText.toStdString());
    if (!cents) {
        failure = QString::fromStdString(description(RuleProblem::invalidAmount));
    } else if (const auto error = m_environment->rules().addDue(due->rule, due->day, *cents)) {
        failure = QString::fromStdString(std::holds_alternative<RuleProblem>(*error)
                                             ? description(std::get<RuleProblem>(*error))
                                             : std::get<StoreError>(*error).description());
    }
    if (failure) {
        m_environment->haptics()->error();
        m_error.show(failure);
        emit errorChanged();
        return false;
    }
    m_environment->haptics()->success();
    return true;
}

bool ExpensesViewModel::skipDue(int row) {
    const Occurrence* due = m_due->at(row);
    if (!m_environment || !due)
        return false;
    if (const auto error = m_environment->rules().skipDue(due->rule, due->day)) {
        m_environment->haptics()->error();
        m_error.show(QString::fromStdString(error->description()));
        emit errorChanged();
        return false;
    }
    return true;
}

QString ExpensesViewModel::plannedText() const {
    if (m_plannedCents == 0)
        return {};
    return QString::fromStdString(L10n::format("Planned: %@", Money::display(m_plannedCents)));
}

void ExpensesViewModel::timeRecurringBanner() {
    const std::uint64_t generation = ++m_recurringBanner;
    if (!m_environment || m_environment->recurringAdded() == 0 || undoVisible())
        return;
    m_environment->scheduler().after(undoMilliseconds, this, [this, generation] {
        if (generation == m_recurringBanner && m_environment)
            m_environment->dismissRecurringAdded();
    });
}

void ExpensesViewModel::refreshDayTitles() {
    m_list->refreshTitles();
}

void ExpensesViewModel::setMonth(double seconds) {
    if (m_environment)
        m_environment->setSelectedMonth(seconds);
}

QString ExpensesViewModel::totalText() const {
    // No total rather than a zero one while the month is loading.
    if (m_loading)
        return {};
    return QString::fromStdString(Money::display(m_totalCents));
}

QString ExpensesViewModel::itemCountText() const {
    if (m_loading)
        return {};
    return QString::fromStdString(L10n::format("Items: %lld", std::int64_t(m_itemCount)));
}

bool ExpensesViewModel::shownMonthLoaded() const {
    const MonthRange range = monthRange(Date(m_shownMonth));
    return m_context->isLoaded(range.start, range.end);
}

void ExpensesViewModel::reload() {
    // A month not loaded yet is not read (it would list part of its expenses): it shows nothing
    // until the background load has brought it in.
    const bool wasLoading = m_loading;
    m_loading = m_context && !shownMonthLoaded();
    if (!m_context || m_loading) {
        m_list->reset({});
    } else {
        m_list->reset(monthExpenses(*m_context, Date(m_shownMonth)));
    }
    updateTotals(m_loading != wasLoading);
    updatePlanned();
}

void ExpensesViewModel::updateTotals(bool force) {
    std::int64_t total = 0;
    int count = 0;
    if (m_context && !m_loading) {
        const auto shown = monthExpenses(*m_context, Date(m_shownMonth));
        total = purslet::totalCents(shown);
        count = int(shown.size());
    }
    if (!force && total == m_totalCents && count == m_itemCount)
        return;
    m_totalCents = total;
    m_itemCount = count;
    emit totalsChanged();
}

void ExpensesViewModel::contextDidChange(const ChangeSet& changes) {
    if (!m_context)
        return;
    if (m_loading) {
        // Whatever changed meanwhile is read with the month once it is all in.
        if (shownMonthLoaded())
            reload();
        return;
    }
    // The shown month was read whole: records merged by the background load are never in it.
    if (changes.onlyLoaded())
        return;
    if (changes.reset) {
        reload();
        return;
    }
    m_list->update(monthExpenses(*m_context, Date(m_shownMonth)));
    // A changed category can show on any row; a store-wide migration touches too many to look up.
    if (!changes.insertedCategories.empty() || !changes.deletedCategories.empty() ||
        !changes.updatedCategories.empty() ||
        changes.updatedExpenses.size() > ExpenseListModel::maximumSingleChanges)
        m_list->refreshAll();
    else
        m_list->refresh(changes.updatedExpenses);
    updateTotals();
}

void ExpensesViewModel::setShowingAdd(bool showing) {
    if (showing == m_showingAdd)
        return;
    m_showingAdd = showing;
    emit showingAddChanged();
}

void ExpensesViewModel::add() {
    if (!m_environment)
        return;
    m_environment->haptics()->lightImpact();
    m_addDate = defaultDate(Date(month()), Clock::now()).seconds;
    m_editingId = 0;
    m_editingDate = 0;
    m_showingAdd = false; // a new presentation even if the flag was left set
    setShowingAdd(true);
}

void ExpensesViewModel::edit(qint64 id, double date) {
    if (!m_context)
        return;
    ExpenseRef expense = m_list->expense(id);
    if (!expense)
        expense = expenseOf(*m_context, SearchHit{id, Date(date), 0});
    if (!expense || !expense->isLive())
        return;
    m_environment->haptics()->lightImpact();
    m_editingId = expense->persistentModelID();
    m_editingDate = expense->date().seconds;
    m_addDate = m_editingDate;
    m_showingAdd = false; // a new presentation even if the flag was left set
    setShowingAdd(true);
}

bool ExpensesViewModel::saveChange() {
    if (!m_error.show(m_environment->saveChange()))
        return true;
    emit errorChanged();
    return false;
}

void ExpensesViewModel::setErrorShown(bool shown) {
    if (!shown && m_error.dismiss())
        emit errorChanged();
}

void ExpensesViewModel::deleteExpense(qint64 id) {
    if (!m_context)
        return;
    const ExpenseRef expense = m_list->expense(id);
    if (!expense || !expense->isLive())
        return;
    m_environment->haptics()->warning();
    DeletedExpense snapshot{QUuid::createUuid(),          expense->amount(),   expense->date(),
                            std::string(expense->note()), expense->category(), expense->createdAt()};
    m_context->remove(expense);
    // Not saved: the context is back to what is stored, so the row is back and there is
    // nothing to undo.
    if (!saveChange())
        return;

    const QUuid deletion = snapshot.id;
    m_deleted = std::move(snapshot); // an older snapshot is dropped with its chance to undo
    emit undoChanged();
    m_environment->scheduler().after(undoMilliseconds, this, [this, deletion] { hideBanner(deletion); });
}

void ExpensesViewModel::hideBanner(const QUuid& id) {
    // A timer of an older deletion finds another snapshot and leaves the banner alone.
    if (!m_deleted || m_deleted->id != id)
        return;
    m_deleted.reset();
    emit undoChanged();
}

void ExpensesViewModel::undo() {
    if (!m_context || !m_deleted)
        return;
    try {
        // A category deleted since is no longer live; the context then inserts the expense
        // without one.
        const DeletedExpense& snapshot = *m_deleted;
        auto expense =
            makeExpense(snapshot.amount, snapshot.date, snapshot.note, snapshot.category, snapshot.createdAt);
        m_context->insert(expense);
        // Not saved: the expense is not back, and the banner stays so the user can try again
        // (until its own six seconds are up).
        if (!saveChange())
            return;
        m_environment->haptics()->success();
    } catch (const std::domain_error&) {
        // Only a damaged legacy record has an amount without cents; it cannot be made again.
    }
    m_deleted.reset();
    emit undoChanged();
}

} // namespace purslet
