/*
 * Holds the recurring rules and the ledger of their handled occurrences in memory, keeps the
 * tables in step, and turns due occurrences into expenses. Edits of a rule are made on a copy,
 * validated and saved, and reach the rules and ledger in memory only after the save succeeded.
 * Each such change then raises the generation, drops the month plans it outdates and tells the
 * observers. The rules stay sorted by id because every lookup is a binary search. Deletions and
 * resets in the context come back through the subscription.
 */
#include "Recurrence/RuleRepository.h"

#include "Recurrence/DayNumber.h"
#include "Support/Clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <string>

namespace purslet {

namespace {

// Changing, splitting and resuming mark days as handled only up to yesterday, so today's
// occurrence can still be due under the new state.
CalendarDay yesterdayOf(CalendarDay today) {
    return civil::adding(today, -1);
}

// The later of a rule's handled days and `day`.
void handleThrough(RecurrenceRule& rule, CalendarDay day) {
    // The mark only moves forward: with 10 May handled, a call for 5 May changes nothing, so days
    // already handled do not become due again.
    if (!rule.handledThrough || *rule.handledThrough < day) {
        rule.handledThrough = day;
    }
}

} // namespace

void RuleRepository::dropMissingCategories(RecurrenceRule& rule) const {
    if (rule.category && !categoryOf(rule.category)) {
        rule.category.reset();
    }
    for (RecurrenceException& e : rule.exceptions) {
        if (e.category && *e.category && !categoryOf(*e.category)) {
            // The outer optional stays set with nothing inside, which means "no category".
            // Assigning std::nullopt instead would unset the change, and the occurrence would take
            // the rule's category.
            e.category = std::optional<PersistentID>();
        }
    }
}

RuleRepository::RuleRepository(ModelContext& context) : m_context(context), m_subscription(context.subscribe(*this)) {
    reload();
}

RuleRepository::~RuleRepository() = default;

void RuleRepository::reload() {
    // readAll appends to what it is given, so it gets fresh containers, and the members are
    // replaced afterwards in one step.
    std::vector<RecurrenceRule> rules;
    OccurrenceLedger ledger;
    m_context.read([&](SQLite::Database& db) { readAll(db, rules, ledger); });
    replaceAll(std::move(rules), std::move(ledger));
}

void RuleRepository::replaceAll(std::vector<RecurrenceRule> rules, OccurrenceLedger ledger) {
    m_rules = std::move(rules);
    // rule() and put() search by id and need this order whatever the caller passes in.
    std::sort(m_rules.begin(), m_rules.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    m_ledger = std::move(ledger);
    // A reload never lowers the last id, so the id of a rule deleted since is not handed out
    // again. With a last id of 7 and a highest loaded id of 5 it stays 7, and the next rule gets
    // 8.
    m_lastId = m_rules.empty() ? std::max<RuleID>(m_lastId, 0) : std::max(m_lastId, m_rules.back().id);
    notify();
}

// Finds the rule by binary search, or gives nullptr. The pointer goes into m_rules, so an
// insertion, removal or reload can invalidate it; the editing methods therefore work on a copy.
const RecurrenceRule* RuleRepository::rule(RuleID id) const {
    const auto it = std::lower_bound(m_rules.begin(), m_rules.end(), id,
                                     [](const RecurrenceRule& r, RuleID i) { return r.id < i; });
    return it != m_rules.end() && it->id == id ? &*it : nullptr;
}

RecurrenceRule* RuleRepository::mutableRule(RuleID id) {
    // The cast only takes off the const that the shared lookup put on; this object is not const
    // here.
    return const_cast<RecurrenceRule*>(static_cast<const RuleRepository*>(this)->rule(id));
}

// Overwrites the rule of the same id in place or inserts it where the id order wants it. The
// callers save first, since nothing is written here.
void RuleRepository::put(const RecurrenceRule& rule) {
    if (RecurrenceRule* existing = mutableRule(rule.id)) {
        *existing = rule;
        return;
    }
    const auto it = std::lower_bound(m_rules.begin(), m_rules.end(), rule.id,
                                     [](const RecurrenceRule& r, RuleID i) { return r.id < i; });
    m_rules.insert(it, rule);
    // A new id is used up only here, after the save: a failed add leaves the last id as it was and
    // the next attempt takes the same number.
    m_lastId = std::max(m_lastId, rule.id);
}

const LedgerEntry* RuleRepository::origin(const Expense& expense) const {
    const LedgerEntry* entry = m_ledger.findExpense(expense.persistentModelID());
    // The ledger can hold entries whose rule is not in memory, because readAll passes over rules
    // it cannot follow but still loads their ledger rows. Such an entry does not count as an
    // origin.
    return entry && rule(entry->rule) ? entry : nullptr;
}

// Gives null both for no id and for an id whose category is gone. Callers that must tell the two
// apart test the id first, as dropMissingCategories does.
CategoryRef RuleRepository::categoryOf(const std::optional<PersistentID>& id) const {
    if (!id) {
        return nullptr;
    }
    for (const CategoryRef& category : m_context.categories()) {
        if (category->persistentModelID() == *id) {
            return category;
        }
    }
    return nullptr;
}

// Makes one expense per occurrence in the context and a ledger entry for each, at the same index
// in both vectors, which undoArrival relies on. Neither the ledger in memory nor its table is
// touched: the caller saves the entries, then adds them, or calls takeOut when the save fails.
ArrivalResult RuleRepository::insertOccurrences(const std::vector<Occurrence>& occurrences) {
    ArrivalResult result;
    result.expenses.reserve(occurrences.size());
    result.entries.reserve(occurrences.size());
    const Date now = Clock::now();
    {
        // The inner scope ends the batch before the result goes back to the caller, which saves
        // next.
        const ModelContext::Batch batch(m_context);
        for (const Occurrence& o : occurrences) {
            // Amounts are whole cents in rules and a decimal number in expenses: 1250 becomes
            // 12.5.
            ExpenseRef expense = makeExpense(static_cast<double>(o.amountCents) / 100.0, expenseDate(o.day), o.note,
                                             categoryOf(o.category), now);
            m_context.insert(expense);
            // The id has to be read before the next line moves the expense away.
            result.entries.push_back({o.rule, o.day, LedgerState::added, expense->persistentModelID()});
            result.expenses.push_back(std::move(expense));
        }
    }
    return result;
}

// Takes the expenses of insertOccurrences out of the context after a failed save. The ledger in
// memory needs no repair, since entries join it only after a successful one.
void RuleRepository::takeOut(const ArrivalResult& arrival) {
    const ModelContext::Batch batch(m_context);
    for (const ExpenseRef& expense : arrival.expenses) {
        m_context.remove(expense);
    }
}

std::size_t RuleRepository::pastOccurrenceCount(const RecurrenceRule& rule, CalendarDay today) const {
    if (rule.arrival != RecurrenceArrival::automatic || !m_arrivalAllowed) {
        return 0;
    }
    // Counting runs on a copy with id 0 and an empty ledger, so nothing already recorded lowers
    // the number. The copy keeps its pause and its handled days, and both still hold occurrences
    // back.
    RecurrenceRule fresh = rule;
    fresh.id = 0;
    return dueOccurrences(fresh, today, OccurrenceLedger{}).size();
}

// Saves a new rule together with the expenses of the occurrences already past. The caller's rule
// is replaced only on success, when it receives its id; `added` is emptied at once and filled only
// on success.
std::optional<RuleFailure> RuleRepository::add(RecurrenceRule& rule, CalendarDay today, ArrivalResult* added) {
    if (added) {
        *added = {};
    }
    if (const auto problem = validate(rule)) {
        return *problem;
    }
    RecurrenceRule saved = rule;
    saved.id = m_lastId + 1;
    // A new rule has nothing handled yet; a mark left in the caller's copy would hold back past
    // occurrences.
    saved.handledThrough.reset();
    dropMissingCategories(saved);
    ArrivalResult arrival;
    // Today is included: a monthly rule on the 15th, started on 15 March and added on 20 May,
    // brings three expenses, for March, April and May. An asking rule adds none here; its
    // occurrences appear in dueList.
    if (saved.arrival == RecurrenceArrival::automatic && m_arrivalAllowed && !saved.paused) {
        arrival = insertOccurrences(dueOccurrences(saved, today, m_ledger));
    }
    if (saved.paused || saved.arrival == RecurrenceArrival::automatic) {
        // A paused rule never adds what fell due before it was resumed; an automatic one has
        // just added it.
        if (saved.paused) {
            // Marked through today, while resuming marks only through yesterday: a rule added
            // paused on 10 May and resumed the same day does not bring the occurrence of 10 May.
            handleThrough(saved, today);
        }
    }
    // The rule goes first because the ledger rows belong to it, and both share one save so that no
    // expense is stored without the entry that keeps it from arriving again.
    if (auto error = m_context.trySave([&](SQLite::Database& db) {
            writeRule(db, saved);
            writeLedgerEntries(db, arrival.entries);
        })) {
        takeOut(arrival);
        return *error;
    }
    put(saved);
    for (const LedgerEntry& entry : arrival.entries) {
        m_ledger.add(entry);
    }
    rule = saved;
    if (added) {
        *added = std::move(arrival);
    }
    notifyOf({saved.id});
    return std::nullopt;
}

// Replaces the whole rule for today and later. Expenses that have arrived and their ledger entries
// stay as they are. An unknown id is an error here, while remove() takes it as already done.
std::optional<RuleFailure> RuleRepository::changeAll(RecurrenceRule changed, CalendarDay today) {
    const RecurrenceRule* current = rule(changed.id);
    if (!current) {
        return StoreError(StoreError::Kind::saveFailed, "no such rule");
    }
    if (const auto problem = validate(changed)) {
        return *problem;
    }
    // The mark in the caller's copy is ignored. The stored one counts, raised to yesterday:
    // handled through 3 May and changed on 10 May gives 9 May, so a start moved back does not add
    // old expenses.
    changed.handledThrough = current->handledThrough;
    handleThrough(changed, yesterdayOf(today));
    dropMissingCategories(changed);
    if (auto error = m_context.trySave([&](SQLite::Database& db) { writeRule(db, changed); })) {
        return *error;
    }
    put(changed);
    notifyOf({changed.id});
    return std::nullopt;
}

std::optional<RuleFailure> RuleRepository::setException(RuleID id, RecurrenceException exception) {
    const RecurrenceRule* current = rule(id);
    if (!current) {
        return StoreError(StoreError::Kind::saveFailed, "no such rule");
    }
    RecurrenceRule changed = *current;
    // This replaces an earlier exception of the same day. The whole rule is validated afterwards,
    // so a bad day or amount is refused before anything is written.
    changed.setException(std::move(exception));
    dropMissingCategories(changed);
    if (const auto problem = validate(changed)) {
        return *problem;
    }
    if (auto error = m_context.trySave([&](SQLite::Database& db) { writeRule(db, changed); })) {
        return *error;
    }
    put(changed);
    notifyOf({id});
    return std::nullopt;
}

// Ends the old rule on the day before `day` and lets a new rule with the values of `following`
// start on `day`. Both rules and the moved ledger rows go into one save. On success `following`
// holds the new rule as saved, with its id.
std::optional<RuleFailure> RuleRepository::split(RuleID id, CalendarDay day, RecurrenceRule& following,
                                                  CalendarDay today) {
    const RecurrenceRule* current = rule(id);
    if (!current) {
        return StoreError(StoreError::Kind::saveFailed, "no such rule");
    }
    if (!(current->start < day)) {
        // From the first occurrence on, "this and following" is the whole rule.
        following.id = id;
        return changeAll(following, today);
    }
    RecurrenceRule ended = *current;
    const CalendarDay dayBefore = civil::adding(day, -1);
    // The split may only shorten the old rule: one that ends on 1 May and is split on 10 May keeps
    // 1 May. A rule without an end day always gets one.
    const bool endsLater = ended.end != RecurrenceEnd::onDay || dayBefore < ended.endDay;
    if (ended.end == RecurrenceEnd::afterCount) {
        // The occurrences before the split keep their count; the new rule takes the rest.
        const auto before = scheduledDays(ended, ended.start, dayBefore).size();
        // Skipped days count as well: of 12 times with 5 scheduled before the split, 7 are left
        // for the new rule. The lower bound of 1 keeps the count valid.
        following.end = RecurrenceEnd::afterCount;
        following.endCount = std::max<int>(1, ended.endCount - static_cast<int>(before));
    }
    // This must follow the count above, which is taken only while the old rule still ends after a
    // count.
    if (endsLater) {
        ended.end = RecurrenceEnd::onDay;
        ended.endDay = dayBefore;
    }
    // Exceptions from the split day on are dropped here, and the new rule starts without any, so
    // neither rule keeps them.
    ended.exceptions.erase(std::remove_if(ended.exceptions.begin(), ended.exceptions.end(),
                                          [&](const RecurrenceException& e) { return !(e.day < day); }),
                           ended.exceptions.end());
    RecurrenceRule next = following;
    next.id = m_lastId + 1;
    // Intervals are counted from the start, so the new rule's rhythm begins at the split day:
    // every second week now means every second week from the week of `day`.
    next.start = day;
    next.exceptions.clear();
    next.handledThrough.reset();
    dropMissingCategories(next);
    // Both rules are checked before the save, so a problem in either leaves the tables and the
    // rules in memory untouched.
    if (const auto problem = validate(next)) {
        return *problem;
    }
    if (const auto problem = validate(ended)) {
        return *problem;
    }
    // Occurrences of the old rule on or after the split day move to the new rule, so what
    // arrived already does not arrive again.
    std::vector<LedgerEntry> moved;
    for (const LedgerEntry& entry : m_ledger.entries(id)) {
        if (!(entry.day < day)) {
            LedgerEntry copy = entry;
            copy.rule = next.id;
            moved.push_back(copy);
        }
    }
    // Nothing before today arrives because of the split, as with a change of the whole rule.
    handleThrough(next, yesterdayOf(today));
    // A mark before the start holds nothing back and is dropped. Today being 10 May, the mark is 9
    // May: a split on 20 May drops it, a split on 5 May keeps it, so 5 to 9 May are not due.
    if (next.handledThrough && *next.handledThrough < next.start) {
        next.handledThrough.reset();
    }
    if (auto error = m_context.trySave([&](SQLite::Database& db) {
            writeRule(db, ended);
            writeRule(db, next);
            // Days are stored as ISO text, year first and zero-padded, so comparing the text
            // compares the dates. The moved entries are written afterwards under the new rule,
            // whose row exists by then.
            SQLite::Statement remove(db, "DELETE FROM recurringOccurrence WHERE rule = ? AND day >= ?");
            remove.bind(1, id);
            remove.bind(2, civil::isoText(day));
            remove.exec();
            writeLedgerEntries(db, moved);
        })) {
        return *error;
    }
    put(ended);
    put(next);
    for (const LedgerEntry& entry : moved) {
        // The moved entries already carry the new rule's id, so the old ones have to be removed
        // under `id`.
        m_ledger.remove(id, entry.day);
        m_ledger.add(entry);
    }
    following = next;
    notifyOf({id, next.id});
    return std::nullopt;
}

std::optional<RuleFailure> RuleRepository::setPaused(RuleID id, bool paused, CalendarDay today) {
    const RecurrenceRule* current = rule(id);
    if (!current) {
        return StoreError(StoreError::Kind::saveFailed, "no such rule");
    }
    RecurrenceRule changed = *current;
    // Nothing is saved or announced when the state is already the wanted one, and the handled days
    // stay as they were.
    if (changed.paused == paused) {
        return std::nullopt;
    }
    changed.paused = paused;
    if (!paused) {
        // What fell due during the pause is passed over: resumed on 10 May, the rule is handled
        // through 9 May, and an occurrence on 10 May can still arrive. Pausing leaves the mark
        // alone.
        handleThrough(changed, yesterdayOf(today));
    }
    if (auto error = m_context.trySave([&](SQLite::Database& db) { writeRule(db, changed); })) {
        return *error;
    }
    put(changed);
    notifyOf({id});
    return std::nullopt;
}

// Deletes the rule with its exceptions and ledger entries; expenses it has added are not taken out
// of the context. An unknown id counts as done and leaves `deleted` untouched.
std::optional<StoreError> RuleRepository::remove(RuleID id, DeletedRule* deleted) {
    const RecurrenceRule* current = rule(id);
    if (!current) {
        return std::nullopt;
    }
    // Copied before the erase below, as `current` points into m_rules. restoreDeleted needs both
    // the rule and its entries.
    DeletedRule gone{*current, m_ledger.entries(id)};
    if (auto error = m_context.trySave([&](SQLite::Database& db) { deleteRule(db, id); })) {
        return error;
    }
    m_rules.erase(m_rules.begin() + (current - m_rules.data()));
    m_ledger.removeRule(id);
    if (deleted) {
        *deleted = std::move(gone);
    }
    notifyOf({id});
    return std::nullopt;
}

// Brings a deleted rule back under its old id with its ledger, so occurrences handled before do
// not arrive a second time. When a rule with that id exists, nothing is done.
std::optional<StoreError> RuleRepository::restoreDeleted(const DeletedRule& deleted) {
    if (rule(deleted.rule.id)) {
        return std::nullopt;
    }
    // A copy, because the save clears links in it; the same cleared entries then go into the
    // ledger in memory, which so agrees with the rows.
    std::vector<LedgerEntry> ledger = deleted.ledger;
    RecurrenceRule restored = deleted.rule;
    dropMissingCategories(restored);
    if (auto error = m_context.trySave([&](SQLite::Database& db) {
            writeRule(db, restored);
            SQLite::Statement exists(db, "SELECT 1 FROM expense WHERE id = ?");
            for (LedgerEntry& entry : ledger) {
                if (entry.expense) {
                    // An expense deleted meanwhile is no longer linked.
                    exists.bind(1, *entry.expense);
                    if (!exists.executeStep()) {
                        entry.expense.reset();
                    }
                    // SQLite takes new bindings only after a reset, and the next entry uses the
                    // same statement.
                    exists.reset();
                }
                writeLedgerEntry(db, entry);
            }
        })) {
        return error;
    }
    put(restored);
    for (const LedgerEntry& entry : ledger) {
        m_ledger.add(entry);
    }
    notifyOf({restored.id});
    return std::nullopt;
}

// Adds what the automatic rules owe up to today. It can be called repeatedly: once the entries are
// in the ledger, their days are no longer due, and a call that finds nothing due neither saves nor
// notifies.
std::optional<StoreError> RuleRepository::arrive(CalendarDay today, ArrivalResult* added) {
    if (added) {
        *added = {};
    }
    if (!m_arrivalAllowed) {
        return std::nullopt;
    }
    const std::vector<Occurrence> due = dueArrivals(today);
    if (due.empty()) {
        return std::nullopt;
    }
    ArrivalResult arrival = insertOccurrences(due);
    if (auto error = m_context.trySave([&](SQLite::Database& db) {
            writeLedgerEntries(db, arrival.entries);
        })) {
        // With the expenses out again and the ledger unchanged, the same occurrences are still due
        // at the next call.
        takeOut(arrival);
        return error;
    }
    for (const LedgerEntry& entry : arrival.entries) {
        m_ledger.add(entry);
    }
    if (added) {
        *added = std::move(arrival);
    }
    notify();
    return std::nullopt;
}

// Works out the arrivals without adding them, rule by rule in id order. Asking rules are left out,
// as their occurrences wait in dueList.
std::vector<Occurrence> RuleRepository::dueArrivals(CalendarDay today) const {
    std::vector<Occurrence> due;
    if (arrivalsHeld()) {
        return due;
    }
    for (const RecurrenceRule& r : m_rules) {
        if (r.arrival == RecurrenceArrival::automatic) {
            auto ofRule = dueOccurrences(r, today, m_ledger);
            due.insert(due.end(), std::make_move_iterator(ofRule.begin()),
                       std::make_move_iterator(ofRule.end()));
        }
    }
    return due;
}

std::shared_ptr<void> RuleRepository::holdArrivals() {
    // The number carries no meaning; the object exists so that the caller and m_arrivalsHeld refer
    // to the same hold.
    auto hold = std::make_shared<int>(0);
    m_arrivalsHeld = hold;
    return hold;
}

// Updates only the ledger in memory and the observers; no row is written here. Since the entries
// may belong to several rules, all month plans are dropped.
void RuleRepository::recordArrived(std::span<const LedgerEntry> entries) {
    for (const LedgerEntry& entry : entries) {
        m_ledger.add(entry);
    }
    notify();
}

// Removes the expenses of an arrival and turns their entries into skips. Deleting the entries
// instead would make the days due again, and the next arrive() would add the same expenses.
std::optional<StoreError> RuleRepository::undoArrival(const ArrivalResult& arrival) {
    std::vector<LedgerEntry> skipped;
    {
        const ModelContext::Batch batch(m_context);
        for (std::size_t i = 0; i < arrival.expenses.size(); ++i) {
            // An expense may have been deleted since it arrived; its day is still turned into a
            // skip below.
            if (arrival.expenses[i]->isLive()) {
                m_context.remove(arrival.expenses[i]);
            }
            // An entry can be gone because its rule was deleted since, and then there is no
            // occurrence left to mark as skipped.
            if (i < arrival.entries.size() && m_ledger.contains(arrival.entries[i].rule, arrival.entries[i].day)) {
                skipped.push_back({arrival.entries[i].rule, arrival.entries[i].day, LedgerState::skipped, std::nullopt});
            }
        }
    }
    if (auto error = m_context.trySave([&](SQLite::Database& db) {
            writeLedgerEntries(db, skipped);
        })) {
        // Some of the expenses may have been gone before, so the removals are not reversed one by
        // one as takeOut reverses insertions; the rollback drops them together.
        m_context.rollback();
        return error;
    }
    for (const LedgerEntry& entry : skipped) {
        // The day still holds its "added" entry, which has to go before the skip takes its place.
        m_ledger.remove(entry.rule, entry.day);
        m_ledger.add(entry);
    }
    notify();
    return std::nullopt;
}

const std::vector<Occurrence>& RuleRepository::dueList(CalendarDay today) const {
    // The list is kept until the generation or the day changes, so every change of rules or ledger
    // has to pass through notify() or notifyOf(). The reference returned holds until the list is
    // next rebuilt.
    if (m_due && m_due->generation == m_generation && m_due->today == today) {
        return m_due->list;
    }
    std::vector<Occurrence> result;
    for (const RecurrenceRule& r : m_rules) {
        if (r.arrival == RecurrenceArrival::asked) {
            auto ofRule = dueOccurrences(r, today, m_ledger);
            result.insert(result.end(), std::make_move_iterator(ofRule.begin()), std::make_move_iterator(ofRule.end()));
        }
    }
    // Oldest day first, with the rule's id deciding between equal days, so the order does not vary
    // from one rebuild to the next.
    std::sort(result.begin(), result.end(), [](const Occurrence& a, const Occurrence& b) {
        return a.day != b.day ? a.day < b.day : a.rule < b.rule;
    });
    m_due = DueCache{m_generation, today, std::move(result)};
    return m_due->list;
}

std::shared_ptr<const MonthPlan> RuleRepository::monthPlan(int year, int month, CalendarDay today) const {
    return m_plans.plan(m_rules, m_ledger, year, month, today);
}

void RuleRepository::planAhead(int year, int month, CalendarDay today) const {
    // Counting months in one number carries over the year: January 2025 is 24300, the month before
    // is 24299, and that divides back into year 2024 with remainder 11, which is December.
    const int index = year * 12 + (month - 1);
    for (const int neighbour : {index - 1, index + 1}) {
        (void)m_plans.plan(m_rules, m_ledger, neighbour / 12, neighbour % 12 + 1, today);
    }
    // The shown month last: the most recently used, the last one a later plan pushes out.
    (void)m_plans.plan(m_rules, m_ledger, year, month, today);
}

// Answers a due occurrence of an asking rule with the amount given. An unknown rule or a day
// already in the ledger returns without an error and without an expense, so answering twice adds
// only one.
std::optional<RuleFailure> RuleRepository::addDue(RuleID id, CalendarDay day, std::int64_t amountCents,
                                                  ExpenseRef* added) {
    const RecurrenceRule* current = rule(id);
    if (!current || m_ledger.contains(id, day)) {
        return std::nullopt;
    }
    // The amount does not pass through validate(), so the limits of a rule's amount are applied
    // here.
    if (amountCents <= 0 || amountCents > kMaximumRuleCents) {
        return RuleProblem::invalidAmount;
    }
    // Note and category come from the rule or the day's exception; only the amount is replaced,
    // and the rule keeps its own for later occurrences.
    Occurrence occurrence = occurrenceOn(*current, day);
    occurrence.amountCents = amountCents;
    ArrivalResult arrival = insertOccurrences({occurrence});
    if (auto error = m_context.trySave([&](SQLite::Database& db) { writeLedgerEntry(db, arrival.entries.front()); })) {
        takeOut(arrival);
        return *error;
    }
    m_ledger.add(arrival.entries.front());
    if (added) {
        *added = arrival.expenses.front();
    }
    notifyOf({id});
    return std::nullopt;
}

std::optional<StoreError> RuleRepository::skipDue(RuleID id, CalendarDay day) {
    if (!rule(id)) {
        return std::nullopt;
    }
    const LedgerEntry entry{id, day, LedgerState::skipped, std::nullopt};
    if (auto error = m_context.trySave([&](SQLite::Database& db) { writeLedgerEntry(db, entry); })) {
        return error;
    }
    // The table replaces the row of that day by itself; in memory the old entry is taken out first
    // to the same effect.
    m_ledger.remove(id, day);
    m_ledger.add(entry);
    notifyOf({id});
    return std::nullopt;
}

// Makes an existing expense the first occurrence of a new rule. An expense that comes from a rule
// already is left alone, and `rule` then comes back unchanged, without a new id.
std::optional<RuleFailure> RuleRepository::makeRecurring(const ExpenseRef& expense, RecurrenceRule& rule,
                                                         CalendarDay today) {
    if (!expense || !expense->isLive()) {
        return StoreError(StoreError::Kind::saveFailed, "no such expense");
    }
    if (m_ledger.findExpense(expense->persistentModelID())) {
        return std::nullopt; // it comes from a rule already
    }
    // The rule starts on the expense's own day, whatever start the caller set, so that the entry
    // below falls on the rule's first day.
    rule.start = calendarDay(expense->date());
    if (const auto problem = validate(rule)) {
        return *problem;
    }
    RecurrenceRule saved = rule;
    saved.id = m_lastId + 1;
    saved.handledThrough.reset();
    dropMissingCategories(saved);
    // This entry ties the existing expense to the start day; without it the rule would add a
    // second expense for that day.
    const LedgerEntry first{saved.id, saved.start, LedgerState::added, expense->persistentModelID()};
    // m_ledger may not change before the save, so the due days are worked out against a ledger
    // holding just this entry. For an expense of 15 March, repeated monthly on the 15th from 20
    // May, only April and May are added.
    OccurrenceLedger withFirst;
    withFirst.add(first);
    ArrivalResult arrival;
    if (saved.arrival == RecurrenceArrival::automatic && m_arrivalAllowed && !saved.paused) {
        arrival = insertOccurrences(dueOccurrences(saved, today, withFirst));
    }
    if (auto error = m_context.trySave([&](SQLite::Database& db) {
            writeRule(db, saved);
            writeLedgerEntry(db, first);
            writeLedgerEntries(db, arrival.entries);
        })) {
        takeOut(arrival);
        return *error;
    }
    put(saved);
    m_ledger.add(first);
    for (const LedgerEntry& entry : arrival.entries) {
        m_ledger.add(entry);
    }
    rule = saved;
    notifyOf({saved.id});
    return std::nullopt;
}

// The list keeps only a weak reference, so the callback lives as long as the handle returned;
// letting the handle go ends the calls.
std::shared_ptr<void> RuleRepository::observe(std::function<void()> changed) {
    auto handle = std::make_shared<std::function<void()>>(std::move(changed));
    m_observers.push_back(handle);
    return handle;
}

// For changes that can touch any rule: all month plans go. notifyOf() drops only the plans' share
// of the rules named.
void RuleRepository::notify() {
    ++m_generation;
    m_plans.forgetAll();
    tellObservers();
}

void RuleRepository::notifyOf(std::initializer_list<RuleID> changed) {
    // Raised even when no rule is named, so the due list is rebuilt although every month plan
    // stays.
    ++m_generation;
    for (const RuleID id : changed) {
        m_plans.forget(id);
    }
    tellObservers();
}

void RuleRepository::tellObservers() {
    // The callbacks are locked into a list of their own before the first one runs. One that calls
    // observe() or releases a handle then neither disturbs the loop nor destroys a callback still
    // to be called.
    std::vector<std::shared_ptr<std::function<void()>>> live;
    std::erase_if(m_observers, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : m_observers) {
        if (auto strong = weak.lock()) {
            live.push_back(std::move(strong));
        }
    }
    for (const auto& callback : live) {
        (*callback)();
    }
}

void RuleRepository::contextDidChange(const ChangeSet& changes) {
    if (changes.reset) {
        // A rollback or a replaced store: the tables may have changed underneath.
        reload();
        return;
    }
    // An arrived expense deleted keeps its ledger entry (it does not arrive again), so no plan
    // changes with it: only a rule that lost its category is planned anew.
    bool unlinked = false;
    for (const ExpenseRef& expense : changes.deletedExpenses) {
        if (m_ledger.findExpense(expense->persistentModelID())) {
            m_ledger.forgetExpense(expense->persistentModelID());
            unlinked = true;
        }
    }
    bool changed = false;
    for (const CategoryRef& category : changes.deletedCategories) {
        const PersistentID id = category->persistentModelID();
        for (RecurrenceRule& r : m_rules) {
            // An unset category equals no id, so rules without one pass by untouched.
            if (r.category == id) {
                r.category.reset();
                changed = true;
            }
            for (RecurrenceException& e : r.exceptions) {
                if (e.category && *e.category == id) {
                    e.category = std::optional<PersistentID>();
                    changed = true;
                }
            }
        }
    }
    // A lost category can appear in any month's plan, so everything is dropped; a lost link to an
    // expense only needs the generation raised and the observers told.
    if (changed) {
        notify();
    } else if (unlinked) {
        notifyOf({});
    }
}

// ---- The tables

void RuleRepository::writeRule(SQLite::Database& db, const RecurrenceRule& rule) {
    // An upsert, not INSERT OR REPLACE: a replace deletes the row first, and the delete cascades
    // to the rule's ledger, which would let every occurrence arrive again.
    SQLite::Statement write(db,
                            "INSERT INTO recurringRule (id, amountCents, category, note, startDay, "
                            "frequency, interval, weekdays, dayOfMonth, endKind, endDay, endCount, arrival, paused, "
                            "handledThrough) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT(id) DO UPDATE SET amountCents = excluded.amountCents, "
                            "category = excluded.category, note = excluded.note, startDay = excluded.startDay, "
                            "frequency = excluded.frequency, interval = excluded.interval, "
                            "weekdays = excluded.weekdays, dayOfMonth = excluded.dayOfMonth, "
                            "endKind = excluded.endKind, endDay = excluded.endDay, endCount = excluded.endCount, "
                            "arrival = excluded.arrival, paused = excluded.paused, "
                            "handledThrough = excluded.handledThrough");
    write.bind(1, rule.id);
    write.bind(2, rule.amountCents);
    if (rule.category) {
        write.bind(3, *rule.category);
    } else {
        // Binding an index without a value stores NULL.
        write.bind(3);
    }
    write.bind(4, rule.note);
    write.bind(5, civil::isoText(rule.start));
    write.bind(6, storedName(rule.frequency));
    write.bind(7, rule.interval);
    write.bind(8, static_cast<int>(rule.weekdays));
    // A stored 0 stands for the last day of the month. It cannot be mistaken for a real day, which
    // is at least 1, and readAll turns it back into the flag.
    write.bind(9, rule.lastDayOfMonth ? 0 : rule.dayOfMonth);
    write.bind(10, storedName(rule.end));
    // The end day is stored only for an end on a day, so a value left in the field from an earlier
    // choice is not kept; the count below is treated alike.
    if (rule.end == RecurrenceEnd::onDay) {
        write.bind(11, civil::isoText(rule.endDay));
    } else {
        write.bind(11);
    }
    if (rule.end == RecurrenceEnd::afterCount) {
        write.bind(12, rule.endCount);
    } else {
        write.bind(12);
    }
    write.bind(13, rule.arrival == RecurrenceArrival::asked ? "asked" : "automatic");
    write.bind(14, rule.paused ? 1 : 0);
    if (rule.handledThrough) {
        write.bind(15, civil::isoText(*rule.handledThrough));
    } else {
        write.bind(15);
    }
    write.exec();
    // The exceptions are replaced as a whole, so one that was dropped from the rule, as a split
    // does, also leaves the table.
    SQLite::Statement clear(db, "DELETE FROM recurringException WHERE rule = ?");
    clear.bind(1, rule.id);
    clear.exec();
    SQLite::Statement exception(db, "INSERT INTO recurringException (rule, day, skipped, amountCents, note, "
                                    "changesCategory, category) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const RecurrenceException& e : rule.exceptions) {
        exception.bind(1, rule.id);
        exception.bind(2, civil::isoText(e.day));
        exception.bind(3, e.skipped ? 1 : 0);
        if (e.amountCents) {
            exception.bind(4, *e.amountCents);
        } else {
            exception.bind(4);
        }
        if (e.note) {
            exception.bind(5, *e.note);
        } else {
            exception.bind(5);
        }
        // Two columns hold three cases: 0 leaves the category alone, 1 with NULL means no
        // category, and 1 with an id means that category.
        exception.bind(6, e.category ? 1 : 0);
        if (e.category && *e.category) {
            exception.bind(7, **e.category);
        } else {
            exception.bind(7);
        }
        exception.exec();
        // A reset keeps the bound values, which is why unset fields are bound to NULL above:
        // otherwise an exception would inherit the amount or note of the one before.
        exception.reset();
    }
}

void RuleRepository::deleteRule(SQLite::Database& db, RuleID id) {
    SQLite::Statement remove(db, "DELETE FROM recurringRule WHERE id = ?");
    remove.bind(1, id);
    remove.exec(); // exceptions and ledger rows go with it (ON DELETE CASCADE)
}

void RuleRepository::writeLedgerEntry(SQLite::Database& db, const LedgerEntry& entry) {
    writeLedgerEntries(db, std::span<const LedgerEntry>(&entry, 1));
}

void RuleRepository::writeLedgerEntries(SQLite::Database& db, std::span<const LedgerEntry> entries) {
    // The one row of (rule, day): an added occurrence is never recorded twice (the insert fails
    // and the save with it), and a skip replaces what the day held (an arrival that was undone).
    std::optional<SQLite::Statement> add;
    std::optional<SQLite::Statement> skip;
    for (const LedgerEntry& entry : entries) {
        std::optional<SQLite::Statement>& write = entry.state == LedgerState::added ? add : skip;
        // Each statement is prepared when first needed and then reused, so a list of arrivals
        // alone prepares just one.
        if (!write) {
            write.emplace(db, entry.state == LedgerState::added
                                  ? "INSERT INTO recurringOccurrence (rule, day, state, expense) VALUES (?, ?, ?, ?)"
                                  : "INSERT OR REPLACE INTO recurringOccurrence (rule, day, state, expense) "
                                    "VALUES (?, ?, ?, ?)");
        }
        write->bind(1, entry.rule);
        write->bind(2, civil::isoText(entry.day));
        write->bind(3, entry.state == LedgerState::added ? "added" : "skipped");
        if (entry.expense) {
            write->bind(4, *entry.expense);
        } else {
            write->bind(4);
        }
        write->exec();
        write->reset();
    }
}

// Rows that belong to a rule go before the rules themselves. Only the tables are emptied; the
// rules in memory stay until they are reloaded.
void RuleRepository::clearAll(SQLite::Database& db) {
    db.exec("DELETE FROM recurringOccurrence; DELETE FROM recurringException; DELETE FROM recurringRule;");
}

void RuleRepository::readAll(SQLite::Database& db, std::vector<RecurrenceRule>& rules, OccurrenceLedger& ledger) {
    // The order by id matters: the exceptions below find their rule by a binary search in this
    // list.
    SQLite::Statement read(db, "SELECT id, amountCents, category, note, startDay, frequency, interval, weekdays, "
                               "dayOfMonth, endKind, endDay, endCount, arrival, paused, handledThrough "
                               "FROM recurringRule ORDER BY id");
    while (read.executeStep()) {
        RecurrenceRule rule;
        rule.id = read.getColumn(0).getInt64();
        rule.amountCents = read.getColumn(1).getInt64();
        if (!read.getColumn(2).isNull()) {
            rule.category = read.getColumn(2).getInt64();
        }
        rule.note = read.getColumn(3).getString();
        const auto start = civil::fromIsoText(read.getColumn(4).getString());
        const auto frequency = frequencyNamed(read.getColumn(5).getString());
        if (!start || !frequency) {
            continue; // not a rule this version can follow
        }
        rule.start = *start;
        rule.frequency = *frequency;
        rule.interval = read.getColumn(6).getInt();
        // The mask keeps bits 0 to 6, Monday to Sunday, so a stray higher bit does not make the
        // rule fail validation at its next change.
        rule.weekdays = static_cast<std::uint8_t>(read.getColumn(7).getInt() & kAllWeekdays);
        const int dayOfMonth = read.getColumn(8).getInt();
        rule.lastDayOfMonth = dayOfMonth == 0;
        // With the flag set the day is not used; 31 just keeps the field within its range.
        rule.dayOfMonth = dayOfMonth == 0 ? 31 : dayOfMonth;
        const std::string end = read.getColumn(9).getString();
        if (end == "onDay") {
            const auto endDay = civil::fromIsoText(read.getColumn(10).getString());
            rule.end = RecurrenceEnd::onDay;
            // An unreadable end day becomes the start day, which leaves the rule that one day at
            // most instead of running on without an end. Any other end text leaves the default,
            // never.
            rule.endDay = endDay.value_or(rule.start);
        } else if (end == "afterCount") {
            rule.end = RecurrenceEnd::afterCount;
            rule.endCount = read.getColumn(11).getInt();
        }
        rule.arrival = read.getColumn(12).getString() == "asked" ? RecurrenceArrival::asked : RecurrenceArrival::automatic;
        rule.paused = read.getColumn(13).getInt() != 0;
        if (!read.getColumn(14).isNull()) {
            rule.handledThrough = civil::fromIsoText(read.getColumn(14).getString());
        }
        rules.push_back(std::move(rule));
    }
    SQLite::Statement exceptions(db, "SELECT rule, day, skipped, amountCents, note, changesCategory, category "
                                     "FROM recurringException ORDER BY rule, day");
    auto ruleNamed = [&](RuleID id) -> RecurrenceRule* {
        const auto it = std::lower_bound(rules.begin(), rules.end(), id,
                                         [](const RecurrenceRule& r, RuleID i) { return r.id < i; });
        return it != rules.end() && it->id == id ? &*it : nullptr;
    };
    while (exceptions.executeStep()) {
        RecurrenceRule* owner = ruleNamed(exceptions.getColumn(0).getInt64());
        const auto day = civil::fromIsoText(exceptions.getColumn(1).getString());
        // Exceptions of a rule passed over above find no owner and are passed over too.
        if (!owner || !day) {
            continue;
        }
        RecurrenceException e;
        e.day = *day;
        e.skipped = exceptions.getColumn(2).getInt() != 0;
        if (!exceptions.getColumn(3).isNull()) {
            e.amountCents = exceptions.getColumn(3).getInt64();
        }
        if (!exceptions.getColumn(4).isNull()) {
            e.note = exceptions.getColumn(4).getString();
        }
        if (exceptions.getColumn(5).getInt() != 0) {
            e.category = exceptions.getColumn(6).isNull() ? std::optional<PersistentID>()
                                                          : std::optional<PersistentID>(exceptions.getColumn(6).getInt64());
        }
        // Rows come sorted by day, so each exception normally lands at the end, and setException
        // keeps one per day in any case.
        owner->setException(std::move(e));
    }
    SQLite::Statement entries(db, "SELECT rule, day, state, expense FROM recurringOccurrence");
    while (entries.executeStep()) {
        const auto day = civil::fromIsoText(entries.getColumn(1).getString());
        if (!day) {
            continue;
        }
        LedgerEntry entry;
        entry.rule = entries.getColumn(0).getInt64();
        entry.day = *day;
        // Any text other than "skipped" reads as added; either way the day counts as handled.
        entry.state = entries.getColumn(2).getString() == "skipped" ? LedgerState::skipped : LedgerState::added;
        if (!entries.getColumn(3).isNull()) {
            entry.expense = entries.getColumn(3).getInt64();
        }
        ledger.add(entry);
    }
}

} // namespace purslet
