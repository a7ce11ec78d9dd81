#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

namespace purslet {

// Runs a function once after a delay on a monotonic clock (the undo banner's 6 seconds, the
// form's focus delay). The app uses real timers; the interface tests use a manual scheduler
// whose time moves only when the test advances it.
class Scheduler : public QObject {
    Q_OBJECT
  public:
    explicit Scheduler(QObject* parent = nullptr) : QObject(parent) {}

    // Calls `task` after `milliseconds`, unless `context` has been destroyed by then.
    virtual void after(int milliseconds, QObject* context, std::function<void()> task) = 0;
};

class RealScheduler final : public Scheduler {
  public:
    using Scheduler::Scheduler;
    void after(int milliseconds, QObject* context, std::function<void()> task) override;
};

class ManualScheduler final : public Scheduler {
  public:
    using Scheduler::Scheduler;
    void after(int milliseconds, QObject* context, std::function<void()> task) override;
    // Moves the clock forward, running every task that falls due, in order of due time.
    void advance(int milliseconds);
    [[nodiscard]] std::int64_t now() const { return m_now; }
    [[nodiscard]] std::size_t pendingCount() const { return m_tasks.size(); }

  private:
    struct Task {
        std::int64_t due;
        std::uint64_t sequence;
        QPointer<QObject> context;
        std::function<void()> run;
    };
    std::vector<Task> m_tasks;
    std::int64_t m_now = 0;
    std::uint64_t m_sequence = 0;
};

} // namespace purslet
