/*
 * Turns stored recurrence rules into rows for a list and carries one rule at a time through an
 * edit form held as plain text and numbers. Opening the editor copies a rule into the fields with
 * fill(). formRule() then parses those fields back into a rule on each call, and the previews,
 * problemText() and save() all depend on that one result. Storing goes through the RuleRepository
 * of the environment, so setEnvironment() has to come first; without it the lists are nearly empty
 * and the actions do nothing. The last deleted rule is kept in memory until it is restored,
 * dismissed or replaced.
 */
#include "Views/Recurring/RecurringViewModel.h"

#include "Views/AddExpense/AddExpenseViewModel.h"

#include "Localization/DateFormatting.h"
#include "Localization/L10n.h"
#include "Localization/PluralText.h"
#include "Models/Category.h"
#include "Models/Money.h"
#include "Platform/DayFollower.h"
#include "Platform/HapticsPlayer.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/FrequencyText.h"
#include "Recurrence/Occurrences.h"
#include "Search/ExpenseSearch.h"
#include "Store/ModelContext.h"
#include "Support/AmountParser.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <array>

namespace purslet {

namespace {

QString uiText(std::string_view key) { return QString::fromStdString(L10n::t(key)); }

// Zero-pads month and day, so 7 March 2024 becomes 2024-03-07, a form that readDay() accepts
// again.
QString isoText(CalendarDay day) { return QString::asprintf("%04d-%02d-%02d", day.year, day.month, day.day); }

// A day typed as YYYY-MM-DD, when it is one of the calendar.
std::optional<CalendarDay> readDay(const QString& text) {
    // Static, so the pattern is built once. Month and day may have a single digit and blanks
    // around the text are allowed: " 2024-3-7 " is read as 7 March 2024.
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const CalendarDay day{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
    // The pattern checks only the shape. A text such as 2024-02-30 matches it and is turned down
    // here.
    if (!civil::isValid(day))
        return std::nullopt;
    return day;
}

// A whole number typed into a field; -1 when it is not one.
int readCount(const QString& text) {
    bool ok = false;
    // toInt() clears ok for empty text, for fractions such as "1.5" and for numbers too large for
    // an int, so all of these end as -1.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

// A null reference is a normal input here: it stands for a rule without a category.
QString categoryTitle(const CategoryRef& category) {
    if (!category)
        return uiText("No category");
    return QString::fromStdString(category->emoji() + " " + category->displayName());
}

} // namespace

RecurringViewModel::RecurringViewModel(QObject* parent) : QObject(parent) {}

RecurringViewModel::~RecurringViewModel() = default;

// Drops the observer of the previous repository before registering with the new one. Both
// environmentChanged and rulesChanged follow even when the new environment is null, so that views
// clear their list.
void RecurringViewModel::setEnvironment(AppEnvironment* environment) {
    if (m_environment == environment)
        return;
    m_environment = environment;
    m_observer.reset();
    if (m_environment) {
        m_observer = m_environment->rules().observe([this] { emit rulesChanged(); });
        // A new day moves the next dates in the list as well as the preview and the past count in
        // the form, since both are computed from today(). That is why both signals are sent.
        connect(&m_environment->dayFollower(), &DayFollower::dayChanged, this, [this] {
            emit rulesChanged();
            emit formChanged();
        });
    }
    emit environmentChanged();
    emit rulesChanged();
}

RuleRepository* RecurringViewModel::repository() const {
    // m_environment is a QPointer and turns null when the environment is destroyed, so callers
    // test this result on each use instead of keeping it.
    return m_environment ? &m_environment->rules() : nullptr;
}

CalendarDay RecurringViewModel::today() const {
    return m_environment ? m_environment->dayFollower().today() : CalendarDay{};
}

// Builds all rows afresh on each read, with nothing cached. The texts therefore follow the current
// day, the current categories and the interface language.
QVariantList RecurringViewModel::rules() const {
    QVariantList list;
    const RuleRepository* repo = repository();
    if (!repo)
        return list;
    const ModelContext& context = m_environment->context();
    const CalendarDay now = today();
    for (const RecurrenceRule& rule : repo->rules()) {
        // Stays null when the rule has no category or when its id is not among the context's
        // categories; the row then reads "No category".
        CategoryRef category;
        if (rule.category)
            for (const CategoryRef& candidate : context.categories())
                if (candidate->persistentModelID() == *rule.category)
                    category = candidate;
        // The note serves as title when there is one, otherwise the category does.
        const QString title = rule.note.empty() ? categoryTitle(category)
                                                : QString::fromStdString(rule.note);
        const QString amount = QString::fromStdString(Money::display(rule.amountCents));
        // The purslet:: prefix is needed: inside the class the plain name finds the member
        // function, which takes no argument.
        const QString frequencyWords = QString::fromStdString(purslet::frequencyText(rule));
        QString next;
        if (rule.paused) {
            next = uiText("Paused");
        } else {
            // The search starts tomorrow, so an occurrence that falls today is not shown as the
            // next one. An empty result means no date is left, which reads "Ended".
            const auto dates = purslet::nextDates(rule, civil::adding(now, 1), 1);
            next = dates.empty() ? uiText("Ended")
                                 : QString::fromStdString(L10n::format(
                                       "Next: %@", mediumDateText(expenseDate(dates.front()))));
        }
        QVariantMap row;
        row[QStringLiteral("ruleId")] = qint64(rule.id);
        row[QStringLiteral("title")] = title;
        row[QStringLiteral("categoryText")] = categoryTitle(category);
        row[QStringLiteral("amountText")] = amount;
        row[QStringLiteral("frequencyText")] = frequencyWords;
        row[QStringLiteral("nextDateText")] = next;
        row[QStringLiteral("paused")] = rule.paused;
        // Joins the visible texts into one phrase, so a screen reader can speak the row as a
        // whole.
        row[QStringLiteral("accessibleName")] =
            QStringList{title, amount, frequencyWords, next}.join(QStringLiteral(", "));
        list.append(row);
    }
    return list;
}

int RecurringViewModel::count() const {
    const RuleRepository* repo = repository();
    return repo ? int(repo->rules().size()) : 0;
}

QString RecurringViewModel::undoText() const { return uiText("Recurring expense deleted. Its expenses stay."); }

QString RecurringViewModel::editorTitle() const {
    return m_editingId == 0 ? uiText("New Recurring Expense") : uiText("Edit Recurring Expense");
}

// The first entry has id 0, the value m_categoryId uses for no category, so that choice exists
// even without an environment.
QVariantList RecurringViewModel::categories() const {
    QVariantList list;
    QVariantMap none;
    none[QStringLiteral("id")] = qint64(0);
    none[QStringLiteral("title")] = uiText("No category");
    list.append(none);
    if (!m_environment)
        return list;
    for (const CategoryRef& category : m_environment->context().categories()) {
        QVariantMap row;
        row[QStringLiteral("id")] = qint64(category->persistentModelID());
        row[QStringLiteral("title")] = categoryTitle(category);
        list.append(row);
    }
    return list;
}

// Generates setters that return early on an equal value. This keeps a QML binding that writes back
// what it just read from setting off another round of formChanged.
#define PURSLET_SETTER(Name, member, Type)                                                                   \
    void RecurringViewModel::Name(Type value) {                                                              \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        emit formChanged();                                                                                  \
    }
PURSLET_SETTER(setAmountText, m_amountText, const QString&)
PURSLET_SETTER(setCategoryId, m_categoryId, qint64)
PURSLET_SETTER(setNote, m_note, const QString&)
PURSLET_SETTER(setStartText, m_startText, const QString&)
PURSLET_SETTER(setIntervalText, m_intervalText, const QString&)
PURSLET_SETTER(setDayOfMonthText, m_dayOfMonthText, const QString&)
PURSLET_SETTER(setLastDayOfMonth, m_lastDayOfMonth, bool)
PURSLET_SETTER(setEndDayText, m_endDayText, const QString&)
PURSLET_SETTER(setEndCountText, m_endCountText, const QString&)
PURSLET_SETTER(setAsked, m_asked, bool)
#undef PURSLET_SETTER

void RecurringViewModel::setFrequency(int frequency) {
    // formRule() casts this number straight to RecurrenceFrequency, so values outside 0 to 3 are
    // ignored here.
    if (frequency < 0 || frequency > 3 || frequency == m_frequency)
        return;
    m_frequency = frequency;
    emit formChanged();
}

void RecurringViewModel::setWeekdays(int bits) {
    // Masked before the comparison, so a value that differs only in bits outside the week counts
    // as unchanged.
    bits &= kAllWeekdays;
    if (bits == m_weekdays)
        return;
    m_weekdays = bits;
    emit formChanged();
}

void RecurringViewModel::toggleWeekday(int index) {
    // Flips one bit: with Monday set (1), index 2 gives 1 ^ 4 = 5, Monday and Wednesday; the same
    // call again gives 1. An index outside 0 to 6 is ignored, which also keeps the shift in range.
    if (index >= 0 && index < 7)
        setWeekdays(m_weekdays ^ (1 << index));
}

void RecurringViewModel::setEndKind(int kind) {
    if (kind < 0 || kind > 2 || kind == m_endKind)
        return;
    m_endKind = kind;
    emit formChanged();
}

QStringList RecurringViewModel::weekdayNames() {
    static constexpr std::array<std::string_view, 7> keys{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QStringList names;
    for (const auto key : keys)
        names.append(uiText(key));
    return names;
}

// Reads the fields in order and stops at the first one that cannot be parsed, leaving the rest of
// the rule unfilled. Callers must therefore look at problem before they use rule.
RecurringViewModel::FormRule RecurringViewModel::formRule() const {
    FormRule form;
    RecurrenceRule& rule = form.rule;
    // An existing rule is the starting point, so what the form has no field for, such as its id
    // and paused state, survives the edit.
    if (const RuleRepository* repo = repository(); repo && m_editingId != 0)
        if (const RecurrenceRule* existing = repo->rule(m_editingId))
            rule = *existing;
    const auto cents = parseAmount(m_amountText.toStdString());
    if (!cents) {
        form.problem = QString::fromStdString(description(RuleProblem::invalidAmount));
        return form;
    }
    rule.amountCents = *cents;
    rule.category = m_categoryId == 0 ? std::nullopt : std::optional<PersistentID>(m_categoryId);
    rule.note = m_note.trimmed().toStdString();
    const auto start = readDay(m_startText);
    if (!start) {
        form.problem = uiText("The start must be a day written as YYYY-MM-DD.");
        return form;
    }
    rule.start = *start;
    rule.frequency = RecurrenceFrequency(m_frequency);
    rule.interval = readCount(m_intervalText);
    rule.weekdays = std::uint8_t(m_weekdays);
    rule.lastDayOfMonth = m_lastDayOfMonth;
    // With the last day chosen, the day field is not read at all, so unreadable text left in it
    // cannot block saving.
    rule.dayOfMonth = m_lastDayOfMonth ? 31 : readCount(m_dayOfMonthText);
    rule.end = RecurrenceEnd(m_endKind);
    // Only the field belonging to the chosen end is parsed; leftover text in the other one has no
    // effect.
    if (rule.end == RecurrenceEnd::onDay) {
        const auto end = readDay(m_endDayText);
        if (!end) {
            form.problem = uiText("The end must be a day written as YYYY-MM-DD.");
            return form;
        }
        rule.endDay = *end;
    } else if (rule.end == RecurrenceEnd::afterCount) {
        rule.endCount = readCount(m_endCountText);
    }
    rule.arrival = m_asked ? RecurrenceArrival::asked : RecurrenceArrival::automatic;
    // Runs last because it judges the rule as a whole, including any -1 that readCount() put in
    // for unreadable numbers.
    if (const auto problem = validate(rule))
        form.problem = QString::fromStdString(description(*problem));
    return form;
}

QString RecurringViewModel::frequencyText() const {
    const FormRule form = formRule();
    if (!form.problem.isEmpty())
        return {};
    return QString::fromStdString(purslet::frequencyText(form.rule));
}

QStringList RecurringViewModel::nextDates() const {
    QStringList list;
    const FormRule form = formRule();
    if (!form.problem.isEmpty())
        return list;
    // A new rule lists its dates from its start; an existing one from today on.
    const CalendarDay from = m_editingId == 0 ? form.rule.start : std::max(form.rule.start, today());
    // For an existing rule this search may include today, unlike the list row, which looks from
    // tomorrow on.
    for (const CalendarDay day : purslet::nextDates(form.rule, from, 5))
        list.append(QString::fromStdString(mediumDateText(expenseDate(day))));
    return list;
}

// Empty while editing an existing rule, while the form has a problem, and when there is nothing to
// add.
QString RecurringViewModel::pastText() const {
    const RuleRepository* repo = repository();
    if (!repo || m_editingId != 0)
        return {};
    const FormRule form = formRule();
    if (!form.problem.isEmpty())
        return {};
    auto past = repo->pastOccurrenceCount(form.rule, today());
    // With three past occurrences the text speaks of two; with one, the count drops to zero and no
    // text is shown.
    if (m_repeating && past > 0)
        --past; // the expense itself is the first occurrence

    if (past == 0)
        return {};
    return QString::fromStdString(L10n::formatPlural("Saving adds %lld past expenses.", std::int64_t(past)));
}

QString RecurringViewModel::problemText() const { return formRule().problem; }

void RecurringViewModel::setErrorShown(bool shown) {
    // Only hiding is accepted from outside; an error appears through showFailure() alone. The
    // signal is sent only if dismiss() reports true.
    if (!shown && m_error.dismiss())
        emit errorChanged();
}

void RecurringViewModel::showFailure(const QString& message) {
    if (m_environment)
        m_environment->haptics()->error();
    m_error.show(message);
    emit errorChanged();
}

// Writes the members directly and sends no signal. Callers first set the editor state and then
// emit editorChanged and formChanged, so views never read a half-filled form. The editing id, the
// open flag and m_repeating are left to the caller.
void RecurringViewModel::fill(const RecurrenceRule& rule) {
    // Written as the add form writes an amount it edits: the language's decimal separator.
    m_amountText =
        rule.amountCents == 0 ? QString() : AddExpenseViewModel::amountTextOf(double(rule.amountCents) / 100.0);
    m_categoryId = rule.category.value_or(0);
    m_note = QString::fromStdString(rule.note);
    m_startText = isoText(rule.start);
    m_frequency = int(rule.frequency);
    m_intervalText = QString::number(rule.interval);
    m_weekdays = rule.weekdays;
    m_dayOfMonthText = QString::number(rule.dayOfMonth);
    m_lastDayOfMonth = rule.lastDayOfMonth;
    m_endKind = int(rule.end);
    // The end fields stay blank unless the rule uses them, so a value without meaning for this
    // rule does not appear when the user switches the end kind.
    m_endDayText = rule.end == RecurrenceEnd::onDay ? isoText(rule.endDay) : QString();
    m_endCountText = rule.end == RecurrenceEnd::afterCount ? QString::number(rule.endCount) : QString();
    m_asked = rule.arrival == RecurrenceArrival::asked;
}

void RecurringViewModel::newRule() {
    RecurrenceRule rule;
    rule.start = today();
    // Keeps the monthly day in step with the start: a rule begun on the 17th proposes day 17.
    rule.dayOfMonth = rule.start.day;
    fill(rule);
    m_editingId = 0;
    m_editorOpen = true;
    emit editorChanged();
    emit formChanged();
}

void RecurringViewModel::editRule(qint64 id) {
    const RuleRepository* repo = repository();
    // An unknown id, or no repository, leaves the editor exactly as it was.
    const RecurrenceRule* rule = repo ? repo->rule(id) : nullptr;
    if (!rule)
        return;
    fill(*rule);
    m_editingId = id;
    m_editorOpen = true;
    emit editorChanged();
    emit formChanged();
}

void RecurringViewModel::repeatExpense(qint64 id, double date) {
    RuleRepository* repo = repository();
    if (!repo)
        return;
    const ExpenseRef expense = expenseOf(m_environment->context(), SearchHit{id, Date(date), 0});
    if (!expense || !expense->isLive())
        return;
    // An expense that already comes from a rule opens that rule, so it does not become the start
    // of a second one.
    if (const LedgerEntry* origin = repo->origin(*expense)) {
        editRule(origin->rule);
        return;
    }
    RecurrenceRule rule;
    rule.start = calendarDay(expense->date());
    rule.dayOfMonth = rule.start.day;
    rule.amountCents = expense->cents();
    rule.note = std::string(expense->note());
    // A category that is no longer live is left out, and the new rule starts with none.
    if (expense->category() && expense->category()->isLive())
        rule.category = expense->category()->persistentModelID();
    fill(rule);
    m_editingId = 0;
    // Keeping the expense makes save() call makeRecurring() instead of add(), and makes pastText()
    // leave one occurrence out of its count.
    m_repeating = expense;
    m_editorOpen = true;
    emit editorChanged();
    emit formChanged();
}

void RecurringViewModel::cancelEdit() {
    if (!m_editorOpen)
        return;
    m_editorOpen = false;
    m_editingId = 0;
    // Must be cleared on closing; otherwise the next new rule would be saved as a repeat of this
    // expense. The field texts may stay, since opening the editor fills them again.
    m_repeating.reset();
    emit editorChanged();
}

namespace {
QString failureText(const RuleFailure& failure) {
    return QString::fromStdString(std::holds_alternative<RuleProblem>(failure)
                                      ? description(std::get<RuleProblem>(failure))
                                      : std::get<StoreError>(failure).description());
}
} // namespace

// Parses the form again instead of relying on canSave. On failure the editor stays open with its
// fields untouched, so the user can correct them and retry.
bool RecurringViewModel::save() {
    RuleRepository* repo = repository();
    if (!repo || !m_editorOpen)
        return false;
    FormRule form = formRule();
    if (!form.problem.isEmpty()) {
        showFailure(form.problem);
        return false;
    }
    std::optional<RuleFailure> failure;
    // Tested before the editing id, because a repeated expense also has editing id 0 and would
    // otherwise be taken for a plain new rule.
    if (m_repeating) {
        form.rule.id = 0;
        // The expense can be deleted while the editor is open, so it is checked again here and a
        // deleted one becomes an ordinary store failure.
        failure = m_repeating->isLive() ? repo->makeRecurring(m_repeating, form.rule, today())
                                        : std::optional<RuleFailure>(StoreError(StoreError::Kind::saveFailed,
                                                                                 "the expense was deleted"));
    } else if (m_editingId == 0) {
        form.rule.id = 0;
        failure = repo->add(form.rule, today());
    } else {
        // The rule carries its own id here, taken from the stored rule that formRule() started
        // from.
        failure = repo->changeAll(form.rule, today());
    }
    if (failure) {
        showFailure(failureText(*failure));
        return false;
    }
    // No null check is needed: repository() returned a pointer, which it does only when there is
    // an environment.
    m_environment->haptics()->success();
    m_editorOpen = false;
    m_editingId = 0;
    m_repeating.reset();
    emit editorChanged();
    return true;
}

// Sends no signal on success; rulesChanged comes from the observer registered in setEnvironment().
bool RecurringViewModel::setPaused(qint64 id, bool paused) {
    RuleRepository* repo = repository();
    if (!repo || !repo->rule(id))
        return false;
    if (const auto failure = repo->setPaused(id, paused, today())) {
        showFailure(failureText(*failure));
        return false;
    }
    return true;
}

bool RecurringViewModel::deleteRule(qint64 id) {
    RuleRepository* repo = repository();
    if (!repo || !repo->rule(id))
        return false;
    // Filled by remove() and moved into m_deleted only after success, so a failed deletion leaves
    // an earlier undo in place.
    DeletedRule deleted;
    if (const auto error = repo->remove(id, &deleted)) {
        showFailure(QString::fromStdString(error->description()));
        return false;
    }
    m_environment->haptics()->warning();
    // There is room for one deletion: deleting a second rule replaces the first, which can then no
    // longer be undone here.
    m_deleted = std::move(deleted);
    emit undoChanged();
    return true;
}

bool RecurringViewModel::undoDelete() {
    RuleRepository* repo = repository();
    if (!repo || !m_deleted)
        return false;
    // On failure m_deleted is kept, so the undo can be tried again.
    if (const auto error = repo->restoreDeleted(*m_deleted)) {
        showFailure(QString::fromStdString(error->description()));
        return false;
    }
    m_deleted.reset();
    emit undoChanged();
    return true;
}

// Gives up the kept rule, after which undoDelete() returns false. With nothing kept, no signal is
// sent.
void RecurringViewModel::dismissUndo() {
    if (!m_deleted)
        return;
    m_deleted.reset();
    emit undoChanged();
}

} // namespace purslet
