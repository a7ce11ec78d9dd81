#pragma once

#include "Recurrence/OccurrenceLedger.h"
#include "Recurrence/RecurrenceRule.h"
#include "Support/Calendar.h"

#include <vector>

namespace purslet::bench {

// 200 rules started over 2020: daily, weekly on one to three weekdays, monthly on a day or the
// last day, yearly; intervals 1-4; a fifth asking, some ending, some with exceptions after
// `today`.
[[nodiscard]] std::vector<RecurrenceRule> twoHundredRules(CalendarDay today);
// Every occurrence of the rules up to `today` as arrived, the way a store holds them after years
// of use.
[[nodiscard]] OccurrenceLedger arrivedLedger(const std::vector<RecurrenceRule>& rules, CalendarDay today);

} // namespace purslet::bench
