#pragma once

#include "Support/Date.h"

#include <functional>

namespace purslet::Clock {

// The current wall-clock time, or the time set by setOverride (tests, the UI harness).
[[nodiscard]] Date now();

// Makes now() return what the function returns until clearOverride() is called.
void setOverride(std::function<Date()> source);
void clearOverride();

} // namespace purslet::Clock
