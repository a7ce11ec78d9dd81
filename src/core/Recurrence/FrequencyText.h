#pragma once

#include "Recurrence/RecurrenceRule.h"

#include <string>

namespace purslet {

// The rule's frequency in words in the interface language: "Daily", "Every 3 months on day 30",
// "Monthly on the last day", "Каждые 2 недели по понедельникам", "Yearly on February 29".
// Interface thread only (it looks up texts).
[[nodiscard]] std::string frequencyText(const RecurrenceRule& rule);

} // namespace purslet
