#include "Platform/DayFollower.h"

#include "Recurrence/DayNumber.h"
#include "Support/Clock.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include <sys/timerfd.h>
#include <unistd.h>

namespace purslet {

namespace {

// The first instant of the local day after the one holding `now`.
Date nextMidnight(Date now) {
    return atLocalHour(civil::adding(calendarDay(now), 1), 0);
}

} // namespace

DayFollower::DayFollower(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler),
      m_timer(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)),
      m_today(calendarDay(Clock::now())) {
    if (m_timer.valid()) {
        m_notifier = std::make_unique<QSocketNotifier>(m_timer.get(), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &DayFollower::wallClockWoke);
        armWallClock();
    }
    armScheduler();
}

DayFollower::~DayFollower() {
    m_notifier.reset();
}

void DayFollower::check() {
    const CalendarDay today = calendarDay(Clock::now());
    if (today == m_today)
        return;
    m_today = today;
    emit dayChanged();
}

void DayFollower::armWallClock() {
    // The wall clock itself, not Clock::now(): the timer counts system time, and a test's clock
    // must not arm it in the past (it would fire at once, again and again).
    const double real =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const Date midnight = nextMidnight(Date(real));
    itimerspec wakeAt{};
    wakeAt.it_value.tv_sec = static_cast<time_t>(std::ceil(midnight.seconds)) + 1;
    if (::timerfd_settime(m_timer.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &wakeAt, nullptr) != 0)
        m_notifier->setEnabled(false);
}

void DayFollower::wallClockWoke() {
    // Expired (midnight, perhaps passed while suspended) or cancelled by a clock change
    // (ECANCELED): either way, look at the day and arm for the next midnight.
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_timer.get(), &expirations, sizeof expirations);
    check();
    armWallClock();
    armScheduler();
}

void DayFollower::armScheduler() {
    const std::uint64_t generation = ++m_generation;
    const Date now = Clock::now();
    // A second past midnight, at least a minute and at most a day away (a clock far off or a
    // calendar that cannot tell still looks now and then).
    const double seconds = std::clamp(nextMidnight(now) - now + 1.0, 60.0, 86400.0);
    m_scheduler.after(int(std::lround(seconds * 1000.0)), this, [this, generation] {
        if (generation != m_generation)
            return;
        check();
        armScheduler();
    });
}

} // namespace purslet
