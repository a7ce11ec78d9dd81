#pragma once

#include <QObject>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace purslet {

// Work that must run on the interface thread (it changes the main context or reads its records)
// but is too large for one turn of the event loop: it is done in slices, as many steps per turn
// as fit in a time budget of a few milliseconds, the next turn posted behind whatever else waits
// (a frame, input, a timer). Each start() or cancel() begins a new generation: a turn still
// queued for an older one finds another generation and does nothing, so a stale slice is dropped.
//
// A step does a small piece of work and says what comes next. It may use the turn's remaining
// time itself (a merge told "about this long"), or do a fixed piece and return `more`, in which
// case it is called again while the turn has time left. Every turn runs at least one step.
//
// Belongs to the thread that created it; resume() alone may be called from any thread, as long
// as the task outlives the call (the caller joins its worker before destroying the task).
class SlicedTask : public QObject {
    Q_OBJECT

  public:
    enum class Status {
        more,     // call again: in this turn while time is left, else in the next
        waiting,  // nothing to do until resume() is called (a worker is still producing)
        finished, // done: `finished` is called and the task is idle
    };

    // The time left in the current turn.
    class Turn {
      public:
        [[nodiscard]] std::chrono::microseconds remaining() const;
        [[nodiscard]] bool expired() const { return remaining().count() <= 0; }

      private:
        friend class SlicedTask;
        Turn(const QElapsedTimer& clock, std::chrono::microseconds budget)
            : m_clock(clock), m_budget(budget) {}
        const QElapsedTimer& m_clock;
        std::chrono::microseconds m_budget;
    };

    using Step = std::function<Status(const Turn& turn)>;
    using Finished = std::function<void()>;

    // About a quarter of a frame: long enough for a useful slice, short enough never to delay
    // a frame noticeably.
    static constexpr std::chrono::microseconds defaultBudget{4000};

    explicit SlicedTask(QObject* parent = nullptr);
    ~SlicedTask() override;
    SlicedTask(const SlicedTask&) = delete;
    SlicedTask& operator=(const SlicedTask&) = delete;

    // Starts `step` (replacing a task under way, whose step is never called again). The first
    // turn runs on a later turn of the event loop, never inside this call. `finished` is called
    // once, after the step that returned `finished`, unless the task is cancelled or restarted.
    void start(Step step, Finished finished = {});
    // Gives up the task under way: its step and `finished` are not called again.
    void cancel();
    // Runs every remaining step now, without yielding (a screen going away that must leave the
    // store consistent). A step that is waiting keeps it waiting: this returns then.
    void finishNow();
    // A waiting task has work again: its next turn is posted. Callable from any thread.
    void resume();

    [[nodiscard]] bool running() const { return static_cast<bool>(m_step); }
    [[nodiscard]] std::uint64_t generation() const { return m_generation.load(std::memory_order_relaxed); }
    // The time each turn may take (tests set zero: one step per turn).
    void setBudget(std::chrono::microseconds budget) { m_budget = budget; }
    [[nodiscard]] std::chrono::microseconds budget() const { return m_budget; }

  private:
    void post(std::uint64_t generation);
    void turn(std::uint64_t generation);
    // Runs the task's steps until it finishes, waits, or is restarted or cancelled (false), or
    // until `budget` is spent with work left (true).
    bool runSteps(std::uint64_t generation, std::chrono::microseconds budget);
    void complete();

    Step m_step;
    Finished m_finished;
    std::chrono::microseconds m_budget = defaultBudget;
    std::atomic<std::uint64_t> m_generation{0};
    bool m_posted = false; // a turn of the current generation is queued
    bool m_waiting = false;
};

} // namespace purslet
