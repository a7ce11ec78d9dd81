#pragma once

#include "Recurrence/MonthPlanCache.h"
#include "Recurrence/OccurrenceLedger.h"
#include "Recurrence/Occurrences.h"
#include "Recurrence/RecurrenceRule.h"
#include "Store/ModelContext.h"
#include "Store/StoreError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace SQLite {
class Database;
}

namespace purslet {

// What an arrival (or a rule's first save) added: the expenses, in the order written.
struct ArrivalResult {
    std::vector<ExpenseRef> expenses;
    std::vector<LedgerEntry> entries;
    [[nodiscard]] std::size_t count() const { return expenses.size(); }
};

// A deleted rule with what it had, for Undo.
struct DeletedRule {
    RecurrenceRule rule;
    std::vector<LedgerEntry> ledger;
};

// A rule's validation problem or a failed save.
using RuleFailure = std::variant<RuleProblem, StoreError>;

// The rules, their exceptions and the occurrence ledger, held in memory beside the main context
// and written with its saves (ModelContext::save(const StoreWrite&)), so an arrival's expenses
// and its ledger rows commit together or not at all. Read from the store when made.
//
// Every change is saved at once; when the save fails, memory stays as it was before the change
// and the expenses it inserted are taken out of the context again.
//
// Interface thread only, like the context.
class RuleRepository : private ContextObserver {
  public:
    explicit RuleRepository(ModelContext& context);
    ~RuleRepository() override;
    RuleRepository(const RuleRepository&) = delete;
    RuleRepository& operator=(const RuleRepository&) = delete;

    // Ascending by id.
    [[nodiscard]] const std::vector<RecurrenceRule>& rules() const { return m_rules; }
    [[nodiscard]] const RecurrenceRule* rule(RuleID id) const;
    [[nodiscard]] const OccurrenceLedger& ledger() const { return m_ledger; }
    // The rule and day an expense came from, if it did.
    [[nodiscard]] const LedgerEntry* origin(const Expense& expense) const;

    // Arrival is refused (does nothing) on temporary data and read-only stores.
    void setArrivalAllowed(bool allowed) { m_arrivalAllowed = allowed; }
    [[nodiscard]] bool arrivalAllowed() const { return m_arrivalAllowed; }

    // How many expenses saving this new rule would add now: its automatic occurrences up to
    // and including today (what the editor says before saving).
    [[nodiscard]] std::size_t pastOccurrenceCount(const RecurrenceRule& rule, CalendarDay today) const;

    // Saves a new rule (its id is given here) and, for an automatic rule whose start lies in the
    // past, adds its occurrences up to today in the same transaction. `added` receives them.
    [[nodiscard]] std::optional<RuleFailure> add(RecurrenceRule& rule, CalendarDay today, ArrivalResult* added = nullptr);
    // "All": saves the changed rule. Past expenses stay as they are and nothing before today
    // arrives because of the change (its handled days reach to yesterday).
    [[nodiscard]] std::optional<RuleFailure> changeAll(RecurrenceRule rule, CalendarDay today);
    // "This one": changes or skips one occurrence of the schedule.
    [[nodiscard]] std::optional<RuleFailure> setException(RuleID id, RecurrenceException exception);
    // "This and following": ends the rule the day before `day` and saves `following` (starting
    // on `day`) as a new rule. An expense that arrived on `day` moves to the new rule's ledger.
    [[nodiscard]] std::optional<RuleFailure> split(RuleID id, CalendarDay day, RecurrenceRule& following, CalendarDay today);
    // Pauses or resumes a rule; a resumed rule does not add what fell due while it was paused.
    [[nodiscard]] std::optional<RuleFailure> setPaused(RuleID id, bool paused, CalendarDay today);
    // Deletes a rule with its exceptions and ledger; its expenses stay. `deleted` receives what
    // restoreDeleted() needs to bring it back.
    [[nodiscard]] std::optional<StoreError> remove(RuleID id, DeletedRule* deleted = nullptr);
    [[nodiscard]] std::optional<StoreError> restoreDeleted(const DeletedRule& deleted);

    // Adds every due occurrence of the automatic rules up to and including today, each on its
    // own day at 12:00 local time, in one transaction. Nothing arrives twice: the ledger records
    // each one with the same save.
    [[nodiscard]] std::optional<StoreError> arrive(CalendarDay today, ArrivalResult* added = nullptr);
    // The due occurrences of the automatic rules up to and including today, by rule then day:
    // what arrive() adds. None while an arrival is being written elsewhere.
    [[nodiscard]] std::vector<Occurrence> dueArrivals(CalendarDay today) const;
    // An arrival written by another connection (see BulkArrival): while the returned handle
    // lives (on any thread), arrive() adds nothing, so no occurrence is added twice.
    [[nodiscard]] std::shared_ptr<void> holdArrivals();
    [[nodiscard]] bool arrivalsHeld() const { return !m_arrivalsHeld.expired(); }
    // The ledger rows of an arrival stored elsewhere, taken into memory once it committed.
    void recordArrived(std::span<const LedgerEntry> entries);
    // The category of an occurrence, while the context has it.
    [[nodiscard]] CategoryRef occurrenceCategory(const Occurrence& occurrence) const {
        return categoryOf(occurrence.category);
    }

    // Undo of an arrival: deletes its expenses, and the ledger keeps them as skipped so they do
    // not arrive again.
    [[nodiscard]] std::optional<StoreError> undoArrival(const ArrivalResult& arrival);

    // The asking rules' occurrences waiting for an answer, oldest first. Kept until the rules or
    // the ledger change or another day is asked for (a rule unanswered for years has thousands).
    [[nodiscard]] const std::vector<Occurrence>& dueList(CalendarDay today) const;
    // planMonth of the rules and the ledger, kept for a few months; a change of one rule plans
    // only that rule again.
    [[nodiscard]] std::shared_ptr<const MonthPlan> monthPlan(int year, int month, CalendarDay today) const;
    // Plans the months before and after the shown one ahead of time (the shown one stays kept),
    // so going to either finds its plan made; for a moment when nothing else waits.
    void planAhead(int year, int month, CalendarDay today) const;
    // Whether that month's plan on that day is kept.
    [[nodiscard]] bool holdsPlan(int year, int month, CalendarDay today) const {
        return m_plans.holds(year, month, today);
    }
    // Moves on with every change of the rules or the ledger (before the observers hear of it).
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }
    // "Add" on the Due list: the occurrence becomes an expense with this amount (the rule keeps
    // its own).
    [[nodiscard]] std::optional<RuleFailure> addDue(RuleID id, CalendarDay day, std::int64_t amountCents,
                                                   ExpenseRef* added = nullptr);
    // "Skip" on the Due list, or skipping an occurrence that arrived already (its expense is
    // deleted by the caller).
    [[nodiscard]] std::optional<StoreError> skipDue(RuleID id, CalendarDay day);
    // Makes an existing expense the first occurrence of a new rule (which starts on its day).
    [[nodiscard]] std::optional<RuleFailure> makeRecurring(const ExpenseRef& expense, RecurrenceRule& rule,
                                                          CalendarDay today);

    // "This and following" as a deletion: the rule ends the day before `day` (from its first
    // occurrence on, the rule is deleted: `deleted` then receives it). The occurrences before stay
    // as they are. Whatever the context holds pending (an expense deleted with it) is written in
    // the same transaction. `previous` receives the rule as it was, for restoreRule().
    [[nodiscard]] std::optional<StoreError> endBefore(RuleID id, CalendarDay day, RecurrenceRule* previous = nullptr,
                                                      DeletedRule* deleted = nullptr);
    // Undo of a change to one rule: writes the rule exactly as given (it exists or existed), and
    // records these ledger entries in place of what their days hold, with the context's pending
    // changes (an expense made again, linked to its occurrence) in the same transaction.
    [[nodiscard]] std::optional<StoreError> restoreRule(const RecurrenceRule& rule,
                                                        std::span<const LedgerEntry> entries = {});

    // Replaces every rule and the ledger (a restore): memory only, after the store was written.
    void replaceAll(std::vector<RecurrenceRule> rules, OccurrenceLedger ledger);
    // Reads the tables again.
    void reload();

    // Calls `changed` after every change of the rules or the ledger until the handle is dropped.
    [[nodiscard]] std::shared_ptr<void> observe(std::function<void()> changed);

    // Writes of the tables (also used by the restore and the bulk catch-up).
    static void writeRule(SQLite::Database& db, const RecurrenceRule& rule);
    static void deleteRule(SQLite::Database& db, RuleID id);
    static void writeLedgerEntry(SQLite::Database& db, const LedgerEntry& entry);
    static void writeLedgerEntries(SQLite::Database& db, std::span<const LedgerEntry> entries);
    static void clearAll(SQLite::Database& db);
    // Reads every rule and the ledger.
    static void readAll(SQLite::Database& db, std::vector<RecurrenceRule>& rules, OccurrenceLedger& ledger);

  private:
    void contextDidChange(const ChangeSet& changes) override;
    // Tells the observers of a change; what was planned from the rules and the ledger is planned
    // anew.
    void notify();
    // The same after a change of these rules (or their ledger entries) alone: only their part of
    // a kept month plan is planned anew.
    void notifyOf(std::initializer_list<RuleID> changed);
    void tellObservers();
    RecurrenceRule* mutableRule(RuleID id);
    void put(const RecurrenceRule& rule);
    // Inserts expenses for the occurrences (not saved); returns them with their ledger entries.
    ArrivalResult insertOccurrences(const std::vector<Occurrence>& occurrences);
    void takeOut(const ArrivalResult& arrival);
    // Clears categories that are no longer in the store (the rule goes on without one).
    void dropMissingCategories(RecurrenceRule& rule) const;
    [[nodiscard]] CategoryRef categoryOf(const std::optional<PersistentID>& id) const;

    ModelContext& m_context;
    ContextSubscription m_subscription;
    std::vector<RecurrenceRule> m_rules;
    OccurrenceLedger m_ledger;
    RuleID m_lastId = 0;
    bool m_arrivalAllowed = true;
    std::weak_ptr<void> m_arrivalsHeld;
    std::vector<std::weak_ptr<std::function<void()>>> m_observers;
    std::uint64_t m_generation = 0;
    mutable MonthPlanCache m_plans;
    struct DueCache {
        std::uint64_t generation = 0;
        CalendarDay today;
        std::vector<Occurrence> list;
    };
    mutable std::optional<DueCache> m_due;
};

} // namespace purslet
