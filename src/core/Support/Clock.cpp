/*
 * Yields the current time as seconds since the Unix epoch, unless an override function is set,
 * which now() then calls afresh each time; setting an empty function restores the system clock.
 */
#include "Support/Clock.h"

#include <chrono>
#include <utility>

namespace purslet::Clock {
namespace {

std::function<Date()>& overrideSource() {
    static std::function<Date()> source;
    return source;
}

} // namespace

Date now() {
    if (const auto& source = overrideSource())
        return source();
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return Date(std::chrono::duration<double>(sinceEpoch).count());
}

void setOverride(std::function<Date()> source) {
    overrideSource() = std::move(source);
}

void clearOverride() {
    overrideSource() = nullptr;
}

} // namespace purslet::Clock
