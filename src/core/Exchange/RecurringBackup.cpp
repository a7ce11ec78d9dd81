// The recurring rules in a backup: from the rules and the ledger to the file's entries, their
// checks, and back to rules and a ledger when the file is restored.
#include "Exchange/Backup.h"

#include "Localization/TextCompare.h"
#include "Recurrence/DayNumber.h"
#include "Recurrence/RuleRepository.h"

#include <climits>
#include <map>
#include <set>
#include <unordered_map>

namespace purslet::Backup {

namespace {

using Entry = RecurringRuleEntry;

// A whole number of the file held to an int: values beyond it stay beyond every limit the
// rule's check applies, so they are refused with the same reason as any other too large one.
int narrowed(std::int64_t value) {
    // Clamping before the cast keeps the sign and the size class: 5000000000 becomes 2147483647,
    // where a bare cast would give 705032704 and a still larger value could land on a small,
    // acceptable number.
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// The error carries the rule's place counted from 1, so index 0 is reported as 1. `problem` stays
// empty for faults that RuleProblem is not given for, such as a category name the file lacks.
// Because it never returns, callers may dereference an optional right after the check that calls
// it.
[[noreturn]] void refuseRule(std::size_t index, std::optional<RuleProblem> problem = std::nullopt) {
    throw BackupError(BackupError::Kind::invalidRecurringRule, static_cast<std::int64_t>(index) + 1, problem);
}

using CategoryOf = std::function<std::optional<PersistentID>(const std::string& name)>;

// The rule an entry describes, with the categories `categoryOf` gives (none: the file lacks
// that name). Throws BackupError invalidRecurringRule.
RecurrenceRule ruleOf(const Entry& e, std::size_t index, const CategoryOf& categoryOf) {
    // The entry's id is not copied: fileRules keeps it in placeOf, and restoredRecurring numbers
    // the rules afresh.
    RecurrenceRule rule;
    rule.amountCents = e.amountCents;
    rule.note = e.note;
    const auto category = [&](const std::string& name) {
        const auto id = categoryOf(name);
        if (!id)
            refuseRule(index);
        return *id;
    };
    if (e.category)
        rule.category = category(*e.category);
    const auto start = civil::fromIsoText(e.start);
    if (!start)
        refuseRule(index, RuleProblem::invalidStart);
    rule.start = *start;
    const auto frequency = frequencyNamed(e.frequency);
    if (!frequency)
        refuseRule(index);
    rule.frequency = *frequency;
    rule.interval = narrowed(e.interval);
    // Checked before the cast to eight bits, which would turn 256 into 0 and hide the bad value
    // from validate.
    if (e.weekdays < 0 || e.weekdays > 0xFF)
        refuseRule(index, RuleProblem::invalidWeekdays);
    rule.weekdays = static_cast<std::uint8_t>(e.weekdays);
    rule.lastDayOfMonth = e.lastDayOfMonth;
    // With lastDayOfMonth set, the entry's own dayOfMonth is ignored: an entry saying 15 still
    // gives 31.
    rule.dayOfMonth = e.lastDayOfMonth ? 31 : narrowed(e.dayOfMonth);
    const auto end = endNamed(e.end);
    if (!end)
        refuseRule(index);
    rule.end = *end;
    // The end day and the count are read only for the kind of end that uses them; a stray endDay
    // beside another kind is ignored, even when it is no date.
    if (rule.end == RecurrenceEnd::onDay) {
        const auto endDay = e.endDay ? civil::fromIsoText(*e.endDay) : std::nullopt;
        if (!endDay)
            refuseRule(index, RuleProblem::invalidEndDay);
        rule.endDay = *endDay;
    } else if (rule.end == RecurrenceEnd::afterCount) {
        // Only a missing count is refused here; one that is present, zero included, goes on to
        // validate.
        if (!e.endCount)
            refuseRule(index, RuleProblem::zeroCount);
        rule.endCount = narrowed(*e.endCount);
    }
    if (e.arrival == "automatic")
        rule.arrival = RecurrenceArrival::automatic;
    else if (e.arrival == "asked")
        rule.arrival = RecurrenceArrival::asked;
    else
        refuseRule(index);
    rule.paused = e.paused;
    // Absent is allowed and leaves the rule without a handled day; text that is present but no
    // date is refused.
    if (e.handledThrough) {
        rule.handledThrough = civil::fromIsoText(*e.handledThrough);
        if (!rule.handledThrough)
            refuseRule(index);
    }
    for (const Entry::Exception& x : e.exceptions) {
        RecurrenceException exception;
        const auto day = civil::fromIsoText(x.day);
        // Tested against the exceptions set so far, so a day listed twice is refused at its second
        // entry.
        if (!day || rule.exceptionOn(*day))
            refuseRule(index, RuleProblem::invalidException);
        exception.day = *day;
        exception.skipped = x.skipped;
        exception.amountCents = x.amountCents;
        exception.note = x.note;
        // Three cases: an absent outer value leaves the exception's category unset, a present
        // outer value with no name inside sets it to an explicit none, and a name is looked up
        // like the rule's own. The typed empty optional matters, since std::nullopt would clear
        // the outer level and lose the explicit none.
        if (x.category) {
            exception.category = *x.category ? std::optional<PersistentID>(category(**x.category))
                                             : std::optional<PersistentID>();
        }
        rule.setException(std::move(exception));
    }
    // Skipped days belong to the ledger, not to the rule, so they are only checked here.
    // restoredRecurring reads the same texts again and dereferences the result without a test,
    // relying on this loop.
    for (const std::string& skipped : e.skipped) {
        if (!civil::fromIsoText(skipped))
            refuseRule(index);
    }
    // Comes last because it judges the finished rule, with its end and exceptions in place.
    if (const auto problem = validate(rule))
        refuseRule(index, problem);
    return rule;
}

// The file's rules, checked, with `categoryOf`'s categories; the place of each file id.
struct FileRules {
    // In the order of the file: rules[i] is built from recurringRules[i], and placeOf maps a file
    // id to that i.
    std::vector<RecurrenceRule> rules;
    std::unordered_map<std::int64_t, std::size_t> placeOf;
};

// Stops at the first bad entry by throwing, so a returned result holds every rule of the file.
FileRules fileRules(const BackupFile& file, const CategoryOf& categoryOf) {
    FileRules result;
    result.rules.reserve(file.recurringRules.size());
    for (std::size_t i = 0; i < file.recurringRules.size(); ++i) {
        const Entry& entry = file.recurringRules[i];
        // An id used twice is refused at its second use, as an expense naming it could mean either
        // rule.
        if (!result.placeOf.emplace(entry.id, i).second)
            refuseRule(i);
        result.rules.push_back(ruleOf(entry, i, categoryOf));
    }
    return result;
}

// The place of the rule and the day an expense names, or nothing for an expense that came from
// no rule. Throws BackupError invalidRecurringLink.
std::optional<std::pair<std::size_t, CalendarDay>> linkOf(const BackupFile::ExpenseDTO& e, std::size_t index,
                                                          const FileRules& rules) {
    // Rule and day come as a pair: both absent means no link, and one without the other is refused
    // below.
    if (!e.recurringRule && !e.recurringDay)
        return std::nullopt;
    const auto refuse = [index] {
        throw BackupError(BackupError::Kind::invalidRecurringLink, static_cast<std::int64_t>(index) + 1);
    };
    if (!e.recurringRule || !e.recurringDay)
        refuse();
    // With file ids 7 and 9 at places 0 and 1, an expense naming rule 9 on 2024-03-01 gives {1,
    // 2024-03-01}. The day is not compared with the rule's schedule.
    const auto place = rules.placeOf.find(*e.recurringRule);
    const auto day = civil::fromIsoText(*e.recurringDay);
    if (place == rules.placeOf.end() || !day)
        refuse();
    return std::pair{place->second, *day};
}

// Every expense's link, checked: each occurrence claimed by one expense at most.
void checkLinks(const BackupFile& file, const FileRules& rules) {
    // Keyed by rule and day together, so two rules may each have an expense on the same day.
    std::set<std::pair<std::size_t, civil::DayNumber>> claimed;
    for (std::size_t i = 0; i < file.expenses.size(); ++i) {
        const auto link = linkOf(file.expenses[i], i, rules);
        // The later claimant is the one reported: if the expenses at indexes 0 and 3 name the same
        // occurrence, the error says 4.
        if (link && !claimed.emplace(link->first, civil::number(link->second)).second)
            throw BackupError(BackupError::Kind::invalidRecurringLink, static_cast<std::int64_t>(i) + 1);
    }
}

} // namespace

// Builds the rules and links just as a restore does and drops them; the result is the absence of a
// BackupError.
void checkRecurring(const BackupFile& file) {
    bool linked = false;
    for (const auto& e : file.expenses)
        linked = linked || e.recurringRule || e.recurringDay;
    // A link in a file without rules does not leave here: it goes on to checkLinks, which refuses
    // it because its rule is not found.
    if (file.recurringRules.empty() && !linked)
        return;
    std::set<std::string> names;
    for (const auto& c : file.categories)
        names.insert(nameKey(c.name));
    const FileRules rules = fileRules(file, [&names](const std::string& name) -> std::optional<PersistentID> {
        if (!names.contains(nameKey(name)))
            return std::nullopt;
        // Only whether the name is known counts, as the rules built with this id are discarded on
        // return.
        return PersistentID(1);
    });
    checkLinks(file, rules);
}

std::vector<RecurringRuleEntry> recurringEntries(std::span<const RecurrenceRule> rules,
                                                 const OccurrenceLedger& ledger,
                                                 const std::vector<CategoryRef>& categories) {
    // Points at the names inside the categories instead of copying them; `categories` outlives the
    // map, so the pointers hold for the whole call.
    std::unordered_map<PersistentID, const std::string*> names;
    for (const auto& c : categories)
        names.emplace(c->persistentModelID(), &c->name());
    const auto nameOf = [&names](PersistentID id) -> std::optional<std::string> {
        const auto found = names.find(id);
        if (found == names.end())
            return std::nullopt;
        return *found->second;
    };
    std::vector<RecurringRuleEntry> entries;
    entries.reserve(rules.size());
    for (const RecurrenceRule& rule : rules) {
        Entry entry;
        entry.id = rule.id;
        entry.amountCents = rule.amountCents;
        // A category no longer among `categories` gives no name, so the rule is written as
        // uncategorised rather than with a name ruleOf would refuse.
        if (rule.category)
            entry.category = nameOf(*rule.category);
        entry.note = rule.note;
        entry.start = civil::isoText(rule.start);
        entry.frequency = storedName(rule.frequency);
        entry.interval = rule.interval;
        entry.weekdays = rule.weekdays;
        entry.dayOfMonth = rule.dayOfMonth;
        entry.lastDayOfMonth = rule.lastDayOfMonth;
        entry.end = storedName(rule.end);
        // Written only for the matching kind of end, the same condition under which ruleOf reads
        // them back.
        if (rule.end == RecurrenceEnd::onDay)
            entry.endDay = civil::isoText(rule.endDay);
        if (rule.end == RecurrenceEnd::afterCount)
            entry.endCount = rule.endCount;
        entry.arrival = rule.arrival == RecurrenceArrival::asked ? "asked" : "automatic";
        entry.paused = rule.paused;
        if (rule.handledThrough)
            entry.handledThrough = civil::isoText(*rule.handledThrough);
        for (const RecurrenceException& e : rule.exceptions) {
            Entry::Exception exception;
            exception.day = civil::isoText(e.day);
            exception.skipped = e.skipped;
            exception.amountCents = e.amountCents;
            exception.note = e.note;
            if (e.category) {
                // A category that is gone reads as none, as the rule itself treats it.
                exception.category = *e.category ? nameOf(**e.category) : std::optional<std::string>();
            }
            entry.exceptions.push_back(std::move(exception));
        }
        // Occurrences that have an expense are left out, since the expense itself carries the rule
        // and day. An entry without an expense is written as skipped whatever its state, and so
        // comes back as skipped.
        for (const LedgerEntry& l : ledger.entries(rule.id)) {
            if (l.state == LedgerState::skipped || !l.expense)
                entry.skipped.push_back(civil::isoText(l.day));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The lookup holds a reference, so the ledger must outlive it. An empty ledger gives an empty
// lookup, which has to be tested before it is called.
ExpenseOriginLookup originLookup(const OccurrenceLedger& ledger) {
    if (ledger.size() == 0)
        return {};
    return [&ledger](const Expense& expense) -> std::optional<ExpenseOrigin> {
        const LedgerEntry* entry = ledger.findExpense(expense.persistentModelID());
        if (!entry)
            return std::nullopt;
        return ExpenseOrigin{entry->rule, entry->day};
    };
}

// Pairs file.expenses[i] with made[i] by position, so `made` must keep the file's order; the loop
// ends with the shorter list. Links that do not resolve are passed over without an error, as
// refusing them is the work of checkRecurring.
std::vector<LinkedExpense> linkedExpenses(const BackupFile& file, const std::vector<ExpenseRef>& made) {
    std::vector<LinkedExpense> linked;
    if (file.recurringRules.empty())
        return linked;
    std::unordered_map<std::int64_t, std::size_t> placeOf;
    for (std::size_t i = 0; i < file.recurringRules.size(); ++i)
        placeOf.emplace(file.recurringRules[i].id, i);
    for (std::size_t i = 0; i < file.expenses.size() && i < made.size(); ++i) {
        const auto& e = file.expenses[i];
        if (!e.recurringRule || !e.recurringDay)
            continue;
        const auto place = placeOf.find(*e.recurringRule);
        const auto day = civil::fromIsoText(*e.recurringDay);
        if (place != placeOf.end() && day)
            linked.push_back({place->second, *day, made[i]});
    }
    return linked;
}

RestoredRecurring restoredRecurring(const BackupFile& file, const std::vector<CategoryRef>& made,
                                    const std::vector<LinkedExpense>& linked) {
    std::unordered_map<std::string, PersistentID> ids;
    // Keyed by nameKey, as in checkRecurring, so both find the same names. If two categories share
    // a key, the later one's id is used.
    for (std::size_t i = 0; i < file.categories.size() && i < made.size(); ++i)
        ids[nameKey(file.categories[i].name)] = made[i]->persistentModelID();
    FileRules rules = fileRules(file, [&ids](const std::string& name) -> std::optional<PersistentID> {
        const auto found = ids.find(nameKey(name));
        if (found == ids.end())
            return std::nullopt;
        return found->second;
    });
    RestoredRecurring restored;
    // One entry per (rule, day): an expense that arrived wins over a skipped day of the same.
    std::map<std::pair<RuleID, civil::DayNumber>, LedgerEntry> ledger;
    for (std::size_t i = 0; i < rules.rules.size(); ++i) {
        RecurrenceRule& rule = rules.rules[i];
        // New ids run from 1 in file order, whatever ids the file used: file ids 7 and 9 become 1
        // and 2.
        rule.id = static_cast<RuleID>(i) + 1;
        for (const std::string& text : file.recurringRules[i].skipped) {
            const CalendarDay day = *civil::fromIsoText(text);
            ledger[{rule.id, civil::number(day)}] = {rule.id, day, LedgerState::skipped, std::nullopt};
        }
    }
    // Runs after the skipped days because each assignment replaces what the key held. The id
    // follows the numbering above: place 1 gives rule 2.
    for (const LinkedExpense& link : linked) {
        const RuleID rule = static_cast<RuleID>(link.fileRule) + 1;
        ledger[{rule, civil::number(link.day)}] = {rule, link.day, LedgerState::added,
                                                   link.expense->persistentModelID()};
    }
    // Moved out only now, since the loop above still sets ids on these rules. The map then yields
    // the ledger ordered by rule and day.
    restored.rules = std::move(rules.rules);
    restored.ledger.reserve(ledger.size());
    for (auto& [key, entry] : ledger)
        restored.ledger.push_back(entry);
    return restored;
}

// Replaces what is stored instead of merging: restored ids start at 1 again, so the old rules must
// be gone before the new ones are written.
void writeRecurring(SQLite::Database& database, const RestoredRecurring& recurring) {
    RuleRepository::clearAll(database);
    for (const RecurrenceRule& rule : recurring.rules)
        RuleRepository::writeRule(database, rule);
    RuleRepository::writeLedgerEntries(database, recurring.ledger);
}

} // namespace purslet::Backup
