#include "Platform/SlicedTask.h"

#include <QMetaObject>

#include <utility>

namespace purslet {

std::chrono::microseconds SlicedTask::Turn::remaining() const {
    return m_budget - std::chrono::microseconds(m_clock.nsecsElapsed() / 1000);
}

SlicedTask::SlicedTask(QObject* parent) : QObject(parent) {}

SlicedTask::~SlicedTask() = default;

void SlicedTask::start(Step step, Finished finished) {
    const std::uint64_t generation = m_generation.fetch_add(1) + 1;
    m_step = std::move(step);
    m_finished = std::move(finished);
    m_waiting = false;
    m_posted = false;
    post(generation);
}

void SlicedTask::cancel() {
    m_generation.fetch_add(1);
    m_step = nullptr;
    m_finished = nullptr;
    m_waiting = false;
    m_posted = false;
}

void SlicedTask::resume() {
    const std::uint64_t generation = m_generation.load();
    // Posted even from this thread, so the step never runs inside the caller.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation.load() || !m_step || !m_waiting)
                return;
            m_waiting = false;
            post(generation);
        },
        Qt::QueuedConnection);
}

void SlicedTask::post(std::uint64_t generation) {
    if (m_posted)
        return;
    m_posted = true;
    QMetaObject::invokeMethod(
        this, [this, generation] { turn(generation); }, Qt::QueuedConnection);
}

void SlicedTask::turn(std::uint64_t generation) {
    if (generation != m_generation.load())
        return; // a slice of a task given up or restarted
    m_posted = false;
    if (!m_step || m_waiting)
        return;
    if (runSteps(generation, m_budget))
        post(generation);
}

void SlicedTask::finishNow() {
    const std::uint64_t generation = m_generation.load();
    if (!m_step || m_waiting)
        return;
    // No turn: whatever is still queued for this generation is dropped.
    m_generation.fetch_add(1);
    const std::uint64_t now = generation + 1;
    m_posted = false;
    (void)runSteps(now, std::chrono::microseconds::max());
}

bool SlicedTask::runSteps(std::uint64_t generation, std::chrono::microseconds budget) {
    // Held here for the turn: a step may restart or cancel the task, replacing m_step.
    const Step step = m_step;
    QElapsedTimer clock;
    clock.start();
    const Turn turn(clock, budget);
    while (true) {
        const Status status = step(turn);
        if (generation != m_generation.load())
            return false; // the step restarted or cancelled the task
        if (status == Status::finished) {
            complete();
            return false;
        }
        if (status == Status::waiting) {
            m_waiting = true;
            return false;
        }
        if (turn.expired())
            return true;
    }
}

void SlicedTask::complete() {
    m_step = nullptr;
    m_waiting = false;
    m_posted = false;
    Finished finished = std::exchange(m_finished, nullptr);
    if (finished)
        finished();
}

} // namespace purslet
