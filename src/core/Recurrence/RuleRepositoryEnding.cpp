#include "Recurrence/RuleRepository.h"

#include "Recurrence/DayNumber.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cstdio>
#include <string>

// Ending a rule from one occurrence on, and putting a rule back as it was (the Undo of the
// expenses screen's changes to a rule).
namespace purslet {

namespace {

std::string ledgerDay(CalendarDay day) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day.year, day.month, day.day);
    return buffer;
}

} // namespace

std::optional<StoreError> RuleRepository::endBefore(RuleID id, CalendarDay day, RecurrenceRule* previous,
                                                    DeletedRule* deleted) {
    const RecurrenceRule* current = rule(id);
    if (!current) {
        return StoreError(StoreError::Kind::saveFailed, "no such rule");
    }
    if (previous) {
        *previous = *current;
    }
    if (!(current->start < day)) {
        // Nothing of the rule is left before its first occurrence.
        return remove(id, deleted);
    }
    RecurrenceRule ended = *current;
    const CalendarDay dayBefore = civil::adding(day, -1);
    // A rule that has no occurrence left from the day on (its end lies before) stays as it is.
    bool occursFromDay = false;
    forEachScheduledDay(ended, day, CalendarDay{9999, 12, 31}, [&](CalendarDay) {
        occursFromDay = true;
        return false;
    });
    const bool alreadyEnded = !occursFromDay;
    if (!alreadyEnded) {
        ended.end = RecurrenceEnd::onDay;
        ended.endDay = dayBefore;
    }
    std::erase_if(ended.exceptions, [&](const RecurrenceException& e) { return !(e.day < day); });
    if (auto error = m_context.trySave([&](SQLite::Database& db) { writeRule(db, ended); })) {
        return error;
    }
    put(ended);
    notifyOf({id});
    return std::nullopt;
}

std::optional<StoreError> RuleRepository::restoreRule(const RecurrenceRule& restored,
                                                      std::span<const LedgerEntry> entries) {
    RecurrenceRule saved = restored;
    dropMissingCategories(saved);
    if (auto error = m_context.trySave([&](SQLite::Database& db) {
            writeRule(db, saved);
            SQLite::Statement clear(db, "DELETE FROM recurringOccurrence WHERE rule = ? AND day = ?");
            for (const LedgerEntry& entry : entries) {
                clear.bind(1, entry.rule);
                clear.bind(2, ledgerDay(entry.day));
                clear.exec();
                clear.reset();
            }
            writeLedgerEntries(db, entries);
        })) {
        return error;
    }
    put(saved);
    for (const LedgerEntry& entry : entries) {
        m_ledger.remove(entry.rule, entry.day);
        m_ledger.add(entry);
    }
    notify();
    return std::nullopt;
}

} // namespace purslet
