#include "Views/AddExpense/AddExpenseViewModel.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RuleRepository.h"
#include "Search/ExpenseSearch.h"
#include "Support/AmountParser.h"
#include "Support/Clock.h"
#include "Support/TextTrimming.h"
#include "Views/Components/ShownText.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace purslet {

namespace {
constexpr int focusDelayMilliseconds = 350;
} // namespace

AddExpenseViewModel::AddExpenseViewModel(QObject* parent)
    : QObject(parent), m_categories(new AddExpenseCategoryModel(this)) {}

AddExpenseViewModel::~AddExpenseViewModel() = default;

void AddExpenseViewModel::setEnvironment(AppEnvironment* environment) {
    if (environment == m_environment)
        return;
    m_subscription.reset();
    m_environment = environment;
    m_context = environment ? &environment->context() : nullptr;
    if (m_context) {
        m_subscription = m_context->subscribe(*this);
        m_categories->setCategories(m_context->categories());
    } else {
        m_categories->setCategories({});
    }
    select(nullptr);
    m_editing.reset();
    emit environmentChanged();
    loadEditedExpense();
    loadPlannedOccurrence();
}

void AddExpenseViewModel::setRuleId(qint64 id) {
    if (id == m_ruleId)
        return;
    m_ruleId = id;
    emit editingChanged();
    loadPlannedOccurrence();
}

void AddExpenseViewModel::setOccurrenceDate(double seconds) {
    if (seconds == m_occurrenceDate)
        return;
    m_occurrenceDate = seconds;
    emit editingChanged();
    loadPlannedOccurrence();
}

void AddExpenseViewModel::setScope(int scope) {
    if (scope == m_scope)
        return;
    m_scope = std::clamp(scope, 0, 2);
    emit editingChanged();
}

void AddExpenseViewModel::loadPlannedOccurrence() {
    if (!m_environment || m_ruleId == 0 || m_occurrenceDate == 0 || m_expenseId != 0 || m_plannedLoaded)
        return;
    const RecurrenceRule* rule = m_environment->rules().rule(m_ruleId);
    if (!rule)
        return;
    const Occurrence occurrence = occurrenceOn(*rule, calendarDay(Date(m_occurrenceDate)));
    m_plannedLoaded = true;
    setAmountText(amountTextOf(double(occurrence.amountCents) / 100.0));
    setDate(m_occurrenceDate);
    setNote(QString::fromStdString(occurrence.note));
    m_loadedNote = m_note;
    select(occurrence.category ? m_categories->category(*occurrence.category) : nullptr);
    emit editingChanged();
}

void AddExpenseViewModel::setExpenseId(qint64 id) {
    if (id == m_expenseId)
        return;
    m_expenseId = id;
    emit editingChanged();
    loadEditedExpense();
}

void AddExpenseViewModel::setExpenseDate(double seconds) {
    if (seconds == m_expenseDate)
        return;
    m_expenseDate = seconds;
    emit editingChanged();
}

QString AddExpenseViewModel::title() const {
    return QString::fromStdString(L10n::t(editing() ? "Edit Expense" : "New expense"));
}

QString AddExpenseViewModel::amountTextOf(double amount) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
    if (error != std::errc())
        return {};
    std::string text(buffer, end);
    if (const auto point = text.find('.'); point != std::string::npos && text.size() - point < 3)
        text.append(3 - (text.size() - point), '0');
    // The placeholder ("0.00" in the interface language) shows the separator users type.
    const std::string placeholder = L10n::t("0.00");
    const auto separator = placeholder.find_first_not_of("0");
    if (separator != std::string::npos && placeholder[separator] == ',')
        std::replace(text.begin(), text.end(), '.', ',');
    return QString::fromStdString(text);
}

void AddExpenseViewModel::loadEditedExpense() {
    if (!m_context || m_expenseId == 0 || (m_editing && m_editing->persistentModelID() == m_expenseId))
        return;
    ExpenseRef expense = expenseOf(*m_context, SearchHit{m_expenseId, Date(m_expenseDate), 0});
    if (!expense)
        return;
    m_plannedLoaded = false;
    m_editing = std::move(expense);
    setAmountText(amountTextOf(m_editing->amount()));
    setDate(m_editing->date().seconds);
    setNote(QString::fromUtf8(m_editing->note()));
    m_loadedNote = m_note;
    // A record without a category (or whose category was deleted) edits with none selected.
    select(m_editing->category() && m_editing->category()->isLive() ? m_editing->category() : nullptr);
    emit editingChanged();
}

void AddExpenseViewModel::setDefaultDate(double seconds) {
    if (seconds == m_defaultDate)
        return;
    m_defaultDate = seconds;
    emit defaultDateChanged();
    // An edited expense keeps its own date.
    if (!m_editing)
        setDate(seconds);
}

void AddExpenseViewModel::setDate(double seconds) {
    if (seconds == m_date)
        return;
    m_date = seconds;
    emit dateChanged();
}

QString AddExpenseViewModel::dateText() const {
    return QString::fromStdString(mediumDateText(Date(m_date)));
}

int AddExpenseViewModel::dateYear() const {
    return calendarDay(Date(m_date)).year;
}

int AddExpenseViewModel::dateMonth() const {
    return calendarDay(Date(m_date)).month;
}

int AddExpenseViewModel::dateDay() const {
    return calendarDay(Date(m_date)).day;
}

void AddExpenseViewModel::setAmountText(const QString& text) {
    if (text == m_amountText)
        return;
    m_amountText = text;
    emit amountTextChanged();
}

std::optional<std::int64_t> AddExpenseViewModel::amountCents() const {
    return parseAmount(m_amountText.toStdString());
}

void AddExpenseViewModel::setNote(const QString& note) {
    // Text past the limit (typed or pasted) is not taken; the field is told, so it shows what
    // the form holds.
    const bool tooLong =
        note.size() > maximumNoteLength && ShownText::characterCount(note) > maximumNoteLength;
    const QString accepted = tooLong ? ShownText::firstCharacters(note, maximumNoteLength) : note;
    if (accepted == m_note) {
        if (tooLong)
            emit noteChanged();
        return;
    }
    m_note = accepted;
    emit noteChanged();
}

qint64 AddExpenseViewModel::selectedCategoryId() const {
    return m_selected ? m_selected->persistentModelID() : 0;
}

bool AddExpenseViewModel::isSelected(qint64 categoryId) const {
    return m_selected && m_selected->persistentModelID() == categoryId;
}

void AddExpenseViewModel::setAmountFocused(bool focused) {
    if (focused == m_amountFocused)
        return;
    m_amountFocused = focused;
    emit amountFocusedChanged();
}

void AddExpenseViewModel::select(const CategoryRef& category) {
    m_categories->setSelected(category);
    if (category == m_selected)
        return;
    m_selected = category;
    emit selectionChanged();
}

void AddExpenseViewModel::appear() {
    if (!m_selected && !m_editing)
        select(m_categories->first());
    if (m_appeared || !m_environment)
        return;
    m_appeared = true;
    // Destroying the form drops the wait; there is nothing to focus then.
    m_environment->scheduler().after(focusDelayMilliseconds, this, [this] { setAmountFocused(true); });
}

void AddExpenseViewModel::begin(qint64 id, double expenseDate, double defaultDate, qint64 ruleId,
                                double occurrenceDate, int scope) {
    m_finished = false;
    m_appeared = false;
    setAmountFocused(false);
    setPickerShown(false);
    setErrorShown(false);
    m_editing.reset();
    m_loadedNote.clear();
    m_expenseId = id;
    m_expenseDate = expenseDate;
    m_defaultDate = defaultDate;
    m_plannedLoaded = false;
    m_ruleId = ruleId;
    m_occurrenceDate = occurrenceDate;
    m_scope = std::clamp(scope, 0, 2);
    setAmountText({});
    setNote({});
    select(nullptr);
    setDate(defaultDate);
    emit defaultDateChanged();
    emit editingChanged();
    loadEditedExpense();
    loadPlannedOccurrence();
    appear();
}

void AddExpenseViewModel::selectCategory(qint64 categoryId) {
    const CategoryRef category = m_categories->category(categoryId);
    if (!category || !m_environment)
        return;
    m_environment->haptics()->selection();
    select(category);
}

void AddExpenseViewModel::pickDay(int year, int month, int day) {
    setDate(combining(CalendarDay{year, month, day}, Date(m_date)).seconds);
    setPickerShown(false);
}

void AddExpenseViewModel::setPickerShown(bool shown) {
    if (shown == m_pickerShown)
        return;
    m_pickerShown = shown;
    emit pickerChanged();
}

QString AddExpenseViewModel::pickerTitle() const {
    return QString::fromStdString(
        purslet::monthTitle(combining(CalendarDay{m_pickerYear, m_pickerMonth, 1}, Date(m_date))));
}

void AddExpenseViewModel::openPicker() {
    const CalendarDay day = calendarDay(Date(m_date));
    m_pickerYear = day.year;
    m_pickerMonth = day.month;
    m_pickerShown = true;
    emit pickerChanged();
}

void AddExpenseViewModel::stepPicker(int months) {
    // Months counted from year 0, so a step carries across year ends both ways.
    const long long index = (long long)m_pickerYear * 12 + (m_pickerMonth - 1) + months;
    const long long year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    m_pickerYear = int(year);
    m_pickerMonth = int(index - year * 12) + 1;
    emit pickerChanged();
}

void AddExpenseViewModel::cancel() {
    if (m_finished || !m_environment)
        return;
    m_finished = true;
    m_environment->haptics()->lightImpact();
    emit finished();
}

void AddExpenseViewModel::save() {
    // A second tap while the form closes must not store the expense twice.
    if (m_finished || !m_context)
        return;
    // The record keeps the euro value as typed beside its cents (the one place a euro double
    // stays); it is accepted exactly when amountCents() is.
    const auto value = parseEuroAmount(m_amountText.toStdString());
    if (!value)
        return;
    if (m_ruleId != 0 && m_environment && m_environment->rules().rule(m_ruleId) &&
        (m_plannedLoaded || (m_editing && m_scope != 0))) {
        saveToRule();
        return;
    }
    if (m_editing) {
        saveEdit(*value);
        return;
    }
    if (m_plannedLoaded) {
        // The rule went meanwhile (a restore): its occurrence is no more.
        m_finished = true;
        emit finished();
        return;
    }
    auto expense = makeExpense(*value, Date(m_date), trimmedWhitespaceAndNewlines(m_note.toStdString()),
                               m_selected, Clock::now());
    m_context->insert(expense);
    saveAndFinish();
}

void AddExpenseViewModel::saveEdit(double amount) {
    // Deleted meanwhile (another window of the app cannot exist; an undo or restore can): there
    // is no record left to change.
    if (!m_editing->isLive()) {
        m_finished = true;
        emit finished();
        return;
    }
    if (!applyToExpense(amount))
        return;
    saveAndFinish();
}

bool AddExpenseViewModel::applyToExpense(double amount) {
    try {
        m_editing->setAmount(amount);
        m_editing->setDate(Date(m_date));
        if (m_note != m_loadedNote)
            m_editing->setNote(trimmedWhitespaceAndNewlines(m_note.toStdString()));
        m_editing->setCategory(m_selected && m_selected->isLive() ? m_selected : nullptr);
    } catch (const std::exception&) {
        // The parsed amount always has cents and the chips hold live categories; should either
        // ever fail, nothing of the edit stays.
        m_context->rollback();
        return false;
    }
    return true;
}

void AddExpenseViewModel::saveToRule() {
    RuleRepository& rules = m_environment->rules();
    const RecurrenceRule current = *rules.rule(m_ruleId);
    const auto cents = amountCents();
    if (!cents)
        return;
    // The expense changes with the rule in the same transaction (the rule's save writes it).
    if (m_editing && m_editing->isLive()) {
        const auto value = parseEuroAmount(m_amountText.toStdString());
        if (!value || !applyToExpense(*value))
            return;
    }
    const std::string note = trimmedWhitespaceAndNewlines(m_note.toStdString());
    const std::optional<PersistentID> category =
        m_selected && m_selected->isLive() ? std::optional<PersistentID>(m_selected->persistentModelID()) : std::nullopt;
    const CalendarDay day = calendarDay(Date(m_occurrenceDate));
    const CalendarDay today = m_environment->dayFollower().today();
    std::optional<RuleFailure> failure;
    if (m_scope == 0) {
        // Only this occurrence: the rule keeps its values and the day its exception.
        RecurrenceException exception;
        if (const RecurrenceException* existing = current.exceptionOn(day))
            exception = *existing;
        exception.day = day;
        exception.amountCents = *cents;
        exception.note = note;
        exception.category = category;
        failure = rules.setException(m_ruleId, exception);
    } else {
        RecurrenceRule changed = current;
        changed.amountCents = *cents;
        changed.note = note;
        changed.category = category;
        changed.exceptions.clear();
        if (m_scope == 1)
            failure = rules.split(m_ruleId, day, changed, today);
        else {
            // Every occurrence to come takes the new values; what already arrived stays.
            changed.exceptions = current.exceptions;
            std::erase_if(changed.exceptions, [](const RecurrenceException& e) { return !e.skipped; });
            failure = rules.changeAll(changed, today);
        }
    }
    if (failure) {
        if (m_context->hasChanges())
            m_context->rollback();
        m_environment->haptics()->error();
        m_error.show(QString::fromStdString(std::holds_alternative<RuleProblem>(*failure)
                                                ? description(std::get<RuleProblem>(*failure))
                                                : std::get<StoreError>(*failure).description()));
        emit errorChanged();
        return;
    }
    // Nothing of the rule's save was pending in the context any more; an edit of an expense
    // with no change to the rule is saved here.
    if (m_context->hasChanges()) {
        saveAndFinish();
        return;
    }
    m_finished = true;
    m_environment->haptics()->success();
    emit finished();
}

// The form closes, with the success haptic, only once the store took the change; a refused save
// (rolled back, with the error haptic) keeps it open, its fields as typed, under the alert.
void AddExpenseViewModel::saveAndFinish() {
    if (m_error.show(m_environment->saveChange())) {
        emit errorChanged();
        return;
    }
    m_finished = true;
    m_environment->haptics()->success();
    emit finished();
}

void AddExpenseViewModel::setErrorShown(bool shown) {
    if (!shown && m_error.dismiss())
        emit errorChanged();
}

void AddExpenseViewModel::contextDidChange(const ChangeSet& changes) {
    if (!m_context || !changes.touchesCategories())
        return;
    m_categories->setCategories(m_context->categories());
    // A selected category that was deleted meanwhile gives way to the first one (to none while
    // editing, as the record itself then has none).
    if (m_selected && !m_selected->isLive())
        select(m_editing ? nullptr : m_categories->first());
}

} // namespace purslet
