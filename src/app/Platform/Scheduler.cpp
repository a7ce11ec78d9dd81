/*
 * Runs delayed tasks on Qt's timers or on a clock moved by hand. The manual clock queues them with
 * a due time and a sequence number, which keeps tasks due at the same time in the order they were
 * added.
 */
#include "Platform/Scheduler.h"

#include <QTimer>

#include <algorithm>

namespace purslet {

void RealScheduler::after(int milliseconds, QObject* context, std::function<void()> task) {
    // Qt::PreciseTimer runs on the monotonic clock, so a changed wall clock does not shift it.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, std::move(task));
}

void ManualScheduler::after(int milliseconds, QObject* context, std::function<void()> task) {
    m_tasks.push_back({m_now + milliseconds, m_sequence++, context, std::move(task)});
}

void ManualScheduler::advance(int milliseconds) {
    const std::int64_t target = m_now + milliseconds;
    // The queue is searched afresh each time because a task may add others: in advance(100) from
    // 0, a task due at 40 that asks for 30 more has that one run at 70.
    for (;;) {
        auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](const Task& a, const Task& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == m_tasks.end() || next->due > target)
            break;
        Task task = std::move(*next);
        m_tasks.erase(next);
        m_now = task.due;
        if (task.context)
            task.run();
    }
    m_now = target;
}

} // namespace purslet
