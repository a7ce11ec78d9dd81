#pragma once

#include "Platform/Scheduler.h"
#include "Support/Calendar.h"
#include "Support/FileDescriptor.h"

#include <QObject>

#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace purslet {

// Follows the local calendar day for the whole app: tells when "today" has become another day,
// whether by midnight passing while the app is open, after a resume from suspend, or after the
// clock or the time zone was changed.
//
// Two sources wake it: a timerfd on CLOCK_REALTIME armed for the next local midnight with
// TFD_TIMER_CANCEL_ON_SET (it fires at midnight even after a suspend, and is cancelled, which
// wakes it, whenever the wall clock is set), behind a QSocketNotifier; and the scheduler's
// timer for the same midnight (what the tests drive, and a fallback where timerfd is missing).
// Each wake reads today from Clock and says so only when the day moved (either way).
class DayFollower : public QObject {
    Q_OBJECT
  public:
    explicit DayFollower(Scheduler& scheduler, QObject* parent = nullptr);
    ~DayFollower() override;

    [[nodiscard]] CalendarDay today() const { return m_today; }
    // Reads today again now (a window shown again, a test) and tells when it moved.
    void check();
    // True when the timerfd is armed (the system has one).
    [[nodiscard]] bool followsWallClock() const { return m_timer.valid(); }

  signals:
    // The local day is another one than before (see today()).
    void dayChanged();

  private:
    void armWallClock();
    void armScheduler();
    void wallClockWoke();

    Scheduler& m_scheduler;
    FileDescriptor m_timer;
    std::unique_ptr<QSocketNotifier> m_notifier;
    CalendarDay m_today;
    std::uint64_t m_generation = 0; // only the latest scheduler task counts
};

} // namespace purslet
