#include "Support/MonthRange.h"

#include "Support/Calendar.h"

#include <limits>

namespace purslet {

MonthRange monthRange(Date date) {
    const Date start = startOfMonth(date);
    const auto next = addingMonths(start, 1);
    // Past the calendar's last month nothing follows: the range runs to the end of time.
    return {start, next ? startOfMonth(*next) : Date(std::numeric_limits<double>::infinity())};
}

} // namespace purslet
