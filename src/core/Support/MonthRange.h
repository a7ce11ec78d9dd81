#pragma once

#include "Support/Date.h"

namespace purslet {

// The instants of one calendar month in the process's time zone: start <= t < end.
struct MonthRange {
    Date start;
    Date end;
    [[nodiscard]] bool contains(Date date) const { return start <= date && date < end; }
};

// The month that holds `date` (its first instant to the next month's first instant).
[[nodiscard]] MonthRange monthRange(Date date);

} // namespace purslet
