#include "Views/Expenses/ExpensesViewModel.h"

#include "Analysis/ExpenseDays.h"
#include "Analysis/MonthExpenses.h"
#include "Import/ImportHistory.h"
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
#include <unordered_map>

namespace purslet {

namespace {
constexpr int undoMilliseconds = 6000;
} // namespace

ExpensesViewModel::ExpensesViewModel(QObject* parent) : QObject(parent), m_list(new ExpenseListModel(this)) {
    m_due = new DueListModel(this);
    // Going to the month before or after finds its plan made: planned when the user has stayed
    // on a month for a moment, not in the frame that shows it.
    m_planAhead = new QTimer(this);
    m_planAhead->setSingleShot(true);
    m_planAhead->setInterval(200);
    connect(m_planAhead, &QTimer::timeout, this, [this] {
        if (!m_environment)
            return;
        const CalendarDay month = calendarDay(Date(m_shownMonth));
        m_environment->rules().planAhead(month.year, month.month, today());
    });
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
            emit monthChanging();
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
        connect(&m_environment->dayFollower(), &DayFollower::dayChanged, this, [this] { updatePlanned(); });
    }
    reload();
    emit environmentChanged();
    emit monthChanged();
    emit undoChanged();
}

void ExpensesViewModel::updatePlanned(bool resetList) {
    m_plan = std::make_shared<const MonthPlan>();
    if (m_environment) {
        const CalendarDay month = calendarDay(Date(m_shownMonth));
        const RuleRepository& rules = m_environment->rules();
        m_plan = rules.monthPlan(month.year, month.month, today());
        m_due->reset(rules.dueList(today()), m_context);
        m_planAhead->start();
    } else {
        m_due->reset({}, nullptr);
    }
    if (!m_context || m_loading) {
        if (resetList)
            m_list->replace({});
    } else if (resetList) {
        m_list->replace(monthExpenses(*m_context, Date(m_shownMonth)), plannedRows());
    } else {
        m_list->update(monthExpenses(*m_context, Date(m_shownMonth)), plannedRows());
    }
    const qint64 cents = m_plan->plannedCents;
    const int count = int(m_plan->planned.size());
    if (cents == m_plannedCents && count == m_plannedCount)
        return;
    m_plannedCents = cents;
    m_plannedCount = count;
    emit plannedChanged();
}

CalendarDay ExpensesViewModel::today() const {
    return m_environment ? m_environment->dayFollower().today() : calendarDay(Clock::now());
}

std::vector<ExpenseListModel::PlannedRow> ExpensesViewModel::plannedRows() const {
    std::vector<ExpenseListModel::PlannedRow> rows;
    if (!m_context || m_plan->planned.empty())
        return rows;
    // A handful of categories against a month of occurrences: looked up by identity once.
    std::unordered_map<PersistentID, CategoryRef> categories;
    for (const CategoryRef& category : m_context->categories())
        categories.emplace(category->persistentModelID(), category);
    rows.reserve(m_plan->planned.size());
    for (const Occurrence& occurrence : m_plan->planned) {
        CategoryRef category;
        if (occurrence.category) {
            const auto found = categories.find(*occurrence.category);
            if (found != categories.end())
                category = found->second;
        }
        rows.push_back({occurrence, std::move(category)});
    }
    return rows;
}

bool ExpensesViewModel::addDue(int row, const QString& amountText) {
    const Occurrence* due = m_due->at(row);
    if (!m_environment || !due)
        return false;
    std::optional<QString> failure;
    // Where the new expense counts against budgets (the row goes once it is added).
    const BudgetTouch touch{monthNumber(expenseDate(due->day)), due->category};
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
    m_environment->budgets()->checkSaved(std::vector<BudgetTouch>{touch});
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
    // The planned rows are read with the month, so a new month is one replacement of the list.
    updatePlanned(true);
    updateTotals(m_loading != wasLoading);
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
    m_list->update(monthExpenses(*m_context, Date(m_shownMonth)), plannedRows());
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
    if (const LedgerEntry* origin = m_environment->rules().origin(*expense)) {
        ask({false, expense, origin->rule, origin->day});
        return;
    }
    openForm(expense, 0, {}, ThisOne);
}

void ExpensesViewModel::openForm(const ExpenseRef& expense, RuleID rule, CalendarDay day, int scope) {
    m_environment->haptics()->lightImpact();
    m_editingId = expense ? expense->persistentModelID() : 0;
    m_editingRuleId = rule;
    m_editingOccurrence = rule ? expenseDate(day).seconds : 0;
    m_editingScope = scope;
    m_editingDate = expense ? expense->date().seconds : m_editingOccurrence;
    m_addDate = m_editingDate;
    m_showingAdd = false; // a new presentation even if the flag was left set
    setShowingAdd(true);
}

void ExpensesViewModel::editAt(int row) {
    if (const ExpenseListModel::PlannedRow* planned = m_list->plannedAt(row))
        ask({false, nullptr, planned->occurrence.rule, planned->occurrence.day});
    else if (const ExpenseRef expense = m_list->expenseAt(row))
        edit(expense->persistentModelID(), expense->date().seconds);
}

void ExpensesViewModel::deleteAt(int row) {
    if (const ExpenseListModel::PlannedRow* planned = m_list->plannedAt(row))
        ask({true, nullptr, planned->occurrence.rule, planned->occurrence.day});
    else if (const ExpenseRef expense = m_list->expenseAt(row))
        deleteExpense(expense->persistentModelID());
}

void ExpensesViewModel::ask(Question question) {
    if (!m_environment || !m_environment->rules().rule(question.rule))
        return;
    m_environment->haptics()->lightImpact();
    m_question = std::move(question);
    emit scopeQuestionChanged();
}

QString ExpensesViewModel::scopeQuestionTitle() const {
    if (!m_question)
        return {};
    return QString::fromStdString(
        L10n::t(m_question->deletes ? "Delete a Recurring Expense" : "Change a Recurring Expense"));
}

QString ExpensesViewModel::scopeQuestionMessage() const {
    if (!m_question)
        return {};
    if (!m_question->deletes)
        return QString::fromStdString(L10n::t("Change only this occurrence, this and the following ones, or all?"));
    return QString::fromStdString(L10n::t(
        m_question->expense ? "Expenses already added stay as they are; this one goes with “This one” and “This and following”."
                            : "Expenses already added stay as they are."));
}

void ExpensesViewModel::cancelScope() {
    if (!m_question)
        return;
    m_question.reset();
    emit scopeQuestionChanged();
}

void ExpensesViewModel::answerScope(int scope) {
    if (!m_question || scope < ThisOne || scope > All)
        return;
    const Question question = std::move(*m_question);
    m_question.reset();
    emit scopeQuestionChanged();
    // The rule may have gone meanwhile (a restore): nothing is left to ask about.
    if (!m_environment || !m_environment->rules().rule(question.rule))
        return;
    if (question.deletes)
        deleteWithScope(question, scope);
    else
        openForm(question.expense, question.rule, question.day, scope);
}

ExpensesViewModel::DeletedExpense ExpensesViewModel::snapshotOf(const ExpenseRef& expense) const {
    DeletedExpense snapshot{QUuid::createUuid(),          expense->amount(),   expense->date(),
                            std::string(expense->note()), expense->category(), expense->createdAt()};
    if (const LedgerEntry* origin = m_environment->rules().origin(*expense))
        snapshot.origin = *origin;
    try {
        snapshot.import = ImportHistory::importOf(*m_context, *expense);
    } catch (const StoreError&) {
        // Unreadable now: the expense made again is the user's own, like any other.
    }
    return snapshot;
}

void ExpensesViewModel::showFailure(const QString& message) {
    m_environment->haptics()->error();
    m_error.show(message);
    emit errorChanged();
}

void ExpensesViewModel::deleteWithScope(const Question& question, int scope) {
    RuleRepository& rules = m_environment->rules();
    const bool removesExpense = question.expense && question.expense->isLive() && scope != All;
    if (scope == ThisOne && removesExpense) {
        // The occurrence stays in the ledger without its expense, so it does not arrive again.
        deleteExpense(question.expense->persistentModelID(), true);
        return;
    }
    m_environment->haptics()->warning();
    std::optional<DeletedExpense> snapshot;
    if (removesExpense) {
        snapshot = snapshotOf(question.expense);
        m_context->remove(question.expense);
    }
    RuleUndo undo{QUuid::createUuid(), std::nullopt, std::nullopt, {}};
    std::optional<QString> failure;
    if (scope == ThisOne) {
        undo.previous = *rules.rule(question.rule);
        undo.text = QString::fromStdString(L10n::t("Occurrence skipped"));
        RecurrenceException skip;
        skip.day = question.day;
        skip.skipped = true;
        if (const auto error = rules.setException(question.rule, skip))
            failure = QString::fromStdString(std::holds_alternative<RuleProblem>(*error)
                                                 ? description(std::get<RuleProblem>(*error))
                                                 : std::get<StoreError>(*error).description());
    } else if (scope == ThisAndFollowing) {
        RecurrenceRule previous;
        DeletedRule deleted;
        if (const auto error = rules.endBefore(question.rule, question.day, &previous, &deleted)) {
            failure = QString::fromStdString(error->description());
        } else if (rules.rule(question.rule)) {
            undo.previous = std::move(previous);
            undo.text = QString::fromStdString(L10n::t("Recurring expense ended"));
        } else {
            undo.deleted = std::move(deleted);
            undo.text = QString::fromStdString(L10n::t("Recurring expense deleted"));
        }
    } else {
        DeletedRule deleted;
        if (const auto error = rules.remove(question.rule, &deleted)) {
            failure = QString::fromStdString(error->description());
        } else {
            undo.deleted = std::move(deleted);
            undo.text = QString::fromStdString(L10n::t("Recurring expense deleted"));
        }
    }
    if (failure) {
        // Nothing was written: the expense is back and the rule is as it was.
        if (m_context->hasChanges())
            m_context->rollback();
        showFailure(*failure);
        return;
    }
    offerUndo(std::move(snapshot), std::move(undo));
}

void ExpensesViewModel::offerUndo(std::optional<DeletedExpense> expense, std::optional<RuleUndo> rule) {
    // An older deletion is dropped with its chance to undo.
    m_deleted = std::move(expense);
    m_ruleUndo = std::move(rule);
    const QUuid id = m_deleted ? m_deleted->id : m_ruleUndo ? m_ruleUndo->id : QUuid();
    if (m_deleted && m_ruleUndo)
        m_ruleUndo->id = id; // one banner, one Undo for both
    emit undoChanged();
    m_environment->scheduler().after(undoMilliseconds, this, [this, id] { hideBanner(id); });
}

QString ExpensesViewModel::undoText() const {
    if (m_ruleUndo && !m_ruleUndo->text.isEmpty())
        return m_ruleUndo->text;
    return QString::fromStdString(L10n::t("Expense deleted"));
}

bool ExpensesViewModel::saveChange(const StoreWrite& alsoWrite) {
    if (!m_error.show(m_environment->saveChange(alsoWrite)))
        return true;
    emit errorChanged();
    return false;
}

void ExpensesViewModel::setErrorShown(bool shown) {
    if (!shown && m_error.dismiss())
        emit errorChanged();
}

void ExpensesViewModel::deleteExpense(qint64 id, bool answered) {
    if (!m_context)
        return;
    const ExpenseRef expense = m_list->expense(id);
    if (!expense || !expense->isLive())
        return;
    if (!answered) {
        if (const LedgerEntry* origin = m_environment->rules().origin(*expense)) {
            ask({true, expense, origin->rule, origin->day});
            return;
        }
    }
    m_environment->haptics()->warning();
    DeletedExpense snapshot = snapshotOf(expense);
    m_context->remove(expense);
    // Not saved: the context is back to what is stored, so the row is back and there is
    // nothing to undo.
    if (!saveChange())
        return;
    offerUndo(std::move(snapshot), std::nullopt);
}

void ExpensesViewModel::hideBanner(const QUuid& id) {
    // A timer of an older deletion finds another snapshot and leaves the banner alone.
    const bool expense = m_deleted && m_deleted->id == id;
    const bool rule = m_ruleUndo && m_ruleUndo->id == id;
    if (!expense && !rule)
        return;
    if (expense)
        m_deleted.reset();
    if (rule)
        m_ruleUndo.reset();
    emit undoChanged();
}

void ExpensesViewModel::undo() {
    if (!m_context || !undoVisible())
        return;
    RuleRepository& rules = m_environment->rules();
    std::optional<LedgerEntry> link;
    StoreWrite rejoin;
    if (m_deleted) {
        try {
            // A category deleted since is no longer live; the context then inserts the expense
            // without one.
            const DeletedExpense& snapshot = *m_deleted;
            auto expense =
                makeExpense(snapshot.amount, snapshot.date, snapshot.note, snapshot.category, snapshot.createdAt);
            m_context->insert(expense);
            if (snapshot.import)
                rejoin = ImportHistory::rejoin(*snapshot.import, expense);
            if (snapshot.origin)
                link = LedgerEntry{snapshot.origin->rule, snapshot.origin->day, LedgerState::added,
                                   expense->persistentModelID()};
        } catch (const std::domain_error&) {
            // Only a damaged legacy record has an amount without cents; it cannot be made again.
        }
    }
    std::optional<QString> failure;
    auto take = [&](const std::optional<StoreError>& error) {
        if (error) {
            m_context->rollback();
            failure = QString::fromStdString(error->description());
        }
    };
    const std::span<const LedgerEntry> links = link ? std::span<const LedgerEntry>(&*link, 1) : std::span<const LedgerEntry>();
    if (m_ruleUndo && m_ruleUndo->deleted) {
        DeletedRule again = *m_ruleUndo->deleted;
        if (link) {
            std::erase_if(again.ledger, [&](const LedgerEntry& e) { return e.day == link->day; });
            again.ledger.push_back(*link);
        }
        take(rules.restoreDeleted(again));
    } else if (m_ruleUndo && m_ruleUndo->previous) {
        take(rules.restoreRule(*m_ruleUndo->previous, links));
    } else if (link && rules.rule(link->rule)) {
        // The expense made again is the occurrence it was.
        take(rules.restoreRule(*rules.rule(link->rule), links));
    }
    if (failure) {
        // Not saved: nothing is back, and the banner stays so the user can try again (until its
        // own six seconds are up).
        showFailure(*failure);
        return;
    }
    // The import's name for it goes with the save that stores it (or after the rule's save that
    // stored it already).
    if ((m_context->hasChanges() || rejoin) && !saveChange(rejoin))
        return;
    m_environment->haptics()->success();
    m_deleted.reset();
    m_ruleUndo.reset();
    emit undoChanged();
}

} // namespace purslet
