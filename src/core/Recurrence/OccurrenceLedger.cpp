/*
 * Holds the ledger entries under two indexes: by rule and then day number, and by expense, where
 * only the (rule, day) of the entry is stored. A look-up by expense goes through the second into
 * the first with at(), which throws on a missing key, so removing an entry or its expense must
 * update both. A rule that loses its last entry loses its map too and reads as null in daysOf.
 * Pointers handed out survive the adding of other entries, but not the removal of their own.
 */
#include "Recurrence/OccurrenceLedger.h"

#include <algorithm>

namespace purslet {

const LedgerEntry* OccurrenceLedger::find(RuleID rule, CalendarDay day) const {
    const auto byRule = m_byRule.find(rule);
    if (byRule == m_byRule.end()) {
        return nullptr;
    }
    const auto entry = byRule->second.find(civil::number(day));
    return entry == byRule->second.end() ? nullptr : &entry->second;
}

// The whole map is returned, earlier days included, so a caller still has to seek to `day`. With
// entries on day numbers 100 and 140, asking from 120 gives both and asking from 141 gives null.
const OccurrenceLedger::RuleDays* OccurrenceLedger::daysFrom(RuleID rule, CalendarDay day) const {
    const auto byRule = m_byRule.find(rule);
    // The last entry decides: no search.
    const bool any = byRule != m_byRule.end() && !byRule->second.empty() &&
                     byRule->second.rbegin()->first >= civil::number(day);
    return any ? &byRule->second : nullptr;
}

const OccurrenceLedger::RuleDays* OccurrenceLedger::daysOf(RuleID rule) const {
    const auto byRule = m_byRule.find(rule);
    return byRule == m_byRule.end() ? nullptr : &byRule->second;
}

bool OccurrenceLedger::contains(RuleID rule, CalendarDay day) const {
    return find(rule, day) != nullptr;
}

const LedgerEntry* OccurrenceLedger::findExpense(PersistentID expense) const {
    const auto it = m_byExpense.find(expense);
    if (it == m_byExpense.end()) {
        return nullptr;
    }
    return &m_byRule.at(it->second.first).at(it->second.second);
}

bool OccurrenceLedger::add(const LedgerEntry& entry) {
    const civil::DayNumber day = civil::number(entry.day);
    // operator[] makes the rule's map on its first entry. A refused entry means the map already
    // held that day, so a duplicate leaves no empty map behind.
    auto [it, inserted] = m_byRule[entry.rule].emplace(day, entry);
    if (!inserted) {
        return false;
    }
    ++m_size;
    if (entry.expense) {
        m_byExpense[*entry.expense] = {entry.rule, day};
    }
    return true;
}

void OccurrenceLedger::remove(RuleID rule, CalendarDay day) {
    const auto byRule = m_byRule.find(rule);
    if (byRule == m_byRule.end()) {
        return;
    }
    const auto entry = byRule->second.find(civil::number(day));
    if (entry == byRule->second.end()) {
        return;
    }
    // The expense id is read from the entry itself, so its index goes before the entry does.
    if (entry->second.expense) {
        m_byExpense.erase(*entry->second.expense);
    }
    byRule->second.erase(entry);
    --m_size;
    if (byRule->second.empty()) {
        m_byRule.erase(byRule);
    }
}

void OccurrenceLedger::forgetExpense(PersistentID expense) {
    const auto it = m_byExpense.find(expense);
    if (it == m_byExpense.end()) {
        return;
    }
    // The state and the day stay, so dueOccurrences still finds the day recorded. The index is
    // erased afterwards because `it` supplies both keys here.
    m_byRule.at(it->second.first).at(it->second.second).expense.reset();
    m_byExpense.erase(it);
}

std::vector<LedgerEntry> OccurrenceLedger::entries(RuleID rule) const {
    std::vector<LedgerEntry> result;
    const auto byRule = m_byRule.find(rule);
    if (byRule != m_byRule.end()) {
        result.reserve(byRule->second.size());
        for (const auto& [day, entry] : byRule->second) {
            result.push_back(entry);
        }
    }
    return result;
}

std::vector<LedgerEntry> OccurrenceLedger::all() const {
    std::vector<RuleID> rules;
    rules.reserve(m_byRule.size());
    for (const auto& [rule, entries] : m_byRule) {
        rules.push_back(rule);
    }
    // A hash map has no order to rely on, so the ids are sorted; the days already come ascending
    // from each rule's map.
    std::sort(rules.begin(), rules.end());
    std::vector<LedgerEntry> result;
    result.reserve(m_size);
    for (const RuleID rule : rules) {
        for (const auto& [day, entry] : m_byRule.at(rule)) {
            result.push_back(entry);
        }
    }
    return result;
}

void OccurrenceLedger::removeRule(RuleID rule) {
    const auto byRule = m_byRule.find(rule);
    if (byRule == m_byRule.end()) {
        return;
    }
    // The expense ids are known only from the entries, so they are unindexed while the map still
    // exists; one left behind would make findExpense throw.
    for (const auto& [day, entry] : byRule->second) {
        if (entry.expense) {
            m_byExpense.erase(*entry.expense);
        }
    }
    m_size -= byRule->second.size();
    m_byRule.erase(byRule);
}

void OccurrenceLedger::clear() {
    m_byRule.clear();
    m_byExpense.clear();
    m_size = 0;
}

} // namespace purslet
