/*
 * Builds a fixed set of recurrence rules and the ledger that using them would leave, as benchmark
 * input. Each rule's fields follow from its index through small moduli, without random numbers, so
 * one day gives one set. arrivedLedger() expands such a list up to a day and records every due
 * occurrence as added.
 */
#include "BenchRules.h"

#include "Recurrence/DayNumber.h"
#include "Recurrence/Occurrences.h"

#include <string>

namespace purslet::bench {

std::vector<RecurrenceRule> twoHundredRules(CalendarDay today) {
    std::vector<RecurrenceRule> rules;
    for (int i = 0; i < 200; ++i) {
        RecurrenceRule rule;
        rule.id = i + 1;
        rule.amountCents = 500 + i * 137;
        rule.category = (i % 9 == 0) ? std::nullopt : std::optional<PersistentID>(1 + i % 8);
        rule.note = "rule " + std::to_string(i);
        // Offsets of 0 to 365 days stay inside 2020, a leap year: i = 10 gives 370 % 366 = 4, so
        // January 5.
        rule.start = civil::adding(CalendarDay{2020, 1, 1}, (i * 37) % 366);
        rule.interval = 1 + i % 4;
        switch (i % 5) {
        case 0:
            rule.frequency = RecurrenceFrequency::daily;
            break;
        case 1:
            rule.frequency = RecurrenceFrequency::weekly;
            rule.weekdays = static_cast<std::uint8_t>((1U << (i % 7)) | (i % 3 == 0 ? kFriday : 0));
            break;
        case 2:
        case 3:
            rule.frequency = RecurrenceFrequency::monthly;
            rule.dayOfMonth = 1 + (i * 7) % 31;
            rule.lastDayOfMonth = i % 10 == 3;
            break;
        default:
            rule.frequency = RecurrenceFrequency::yearly;
            rule.interval = 1;
        }
        if (i % 5 == 4) {
            rule.arrival = RecurrenceArrival::asked;
        }
        if (i % 11 == 0) {
            rule.end = RecurrenceEnd::afterCount;
            rule.endCount = 2000;
        }
        for (int e = 0; e < 3; ++e) {
            // 3-6, 8-11 and 13-16 days ahead for e = 0, 1, 2, so a rule's exceptions never share a
            // day.
            rule.setException({civil::adding(today, 3 + e * 5 + i % 4), e == 0, 999});
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

OccurrenceLedger arrivedLedger(const std::vector<RecurrenceRule>& rules, CalendarDay today) {
    OccurrenceLedger ledger;
    // Made-up ids that run on across the rules, so no two entries name the same expense.
    PersistentID expense = 1;
    for (const RecurrenceRule& rule : rules) {
        for (const Occurrence& o : dueOccurrences(rule, today, OccurrenceLedger{})) {
            ledger.add({rule.id, o.day, LedgerState::added, expense++});
        }
    }
    return ledger;
}

} // namespace purslet::bench
