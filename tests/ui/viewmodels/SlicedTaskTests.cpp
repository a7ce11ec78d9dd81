/*
 * Exercises a task that works through its job in steps spread over turns of the Qt event loop.
 * Each test hands start() a step and a callback for the end; the status a step returns decides
 * whether the task goes on, waits to be resumed or ends. The tests then drive the loop by hand,
 * either pass by pass to count turns or until a condition holds, and compare counters that the
 * lambdas update by reference.
 */
#include "Platform/SlicedTask.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace purslet;
using namespace std::chrono_literals;
using Status = SlicedTask::Status;

namespace {

// Gives up after 30 seconds, so a task that never ends fails its test instead of hanging it. The
// condition is checked once more on return, so success in the last pass still counts.
template <typename Condition> bool processEventsUntil(Condition condition) {
    QDeadlineTimer deadline(30'000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// One pass over the events waiting now (each turn of a task posts the next behind them).
void oneTurn() {
    // Delivers posted events only, not timers, and leaves events posted during the call for the
    // next one.
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(SlicedTask, RunsItsStepsOverSeveralTurnsWithOtherEventsInBetween) {
    SlicedTask task;
    task.setBudget(0us); // one step per turn
    std::vector<std::string> log;
    int left = 3;
    bool finished = false;
    task.start(
        [&](const SlicedTask::Turn&) {
            log.push_back("step");
            // Something else posted meanwhile runs before the next step.
            if (--left == 0)
                return Status::finished;
            // Posted from inside the step, so it is queued ahead of the task's next turn. Steps
            // one and two (left 2, then 1) each post one, while the third returns first, which
            // gives five log entries.
            QMetaObject::invokeMethod(
                &task, [&] { log.push_back("other"); }, Qt::QueuedConnection);
            return Status::more;
        },
        [&] { finished = true; });
    EXPECT_TRUE(log.empty()) << "never inside start()";
    EXPECT_TRUE(task.running());
    ASSERT_TRUE(processEventsUntil([&] { return finished; }));
    EXPECT_EQ(log, (std::vector<std::string>{"step", "other", "step", "other", "step"}));
    EXPECT_FALSE(task.running());
}

TEST(SlicedTask, ATurnRunsStepsWhileItsBudgetLasts) {
    SlicedTask task;
    task.setBudget(std::chrono::seconds(60)); // the whole task fits in one turn
    int steps = 0;
    bool finished = false;
    task.start(
        [&](const SlicedTask::Turn& turn) {
            EXPECT_GT(turn.remaining(), 0us);
            return ++steps == 1000 ? Status::finished : Status::more;
        },
        [&] { finished = true; });
    // A single pass has to be enough for all 1000 steps; with a zero budget it would run just one.
    oneTurn();
    EXPECT_TRUE(finished);
    EXPECT_EQ(steps, 1000);
}

TEST(SlicedTask, AStaleSliceIsDropped) {
    // Restarted, cancelled, or restarted by its own step: the old step never runs again, and
    // its `finished` is never called.
    enum class How { restart, cancel, restartFromStep, destroy };
    for (const How how : {How::restart, How::cancel, How::restartFromStep, How::destroy}) {
        SCOPED_TRACE(int(how));
        // Held by pointer so that the destroy case can delete the task while its turn is still
        // queued.
        auto task = std::make_unique<SlicedTask>();
        task->setBudget(0us);
        int oldSteps = 0;
        int newSteps = 0;
        bool oldFinished = false;
        bool newFinished = false;
        const auto restart = [&] {
            task->start(
                [&](const SlicedTask::Turn&) { return ++newSteps == 2 ? Status::finished : Status::more; },
                [&] { newFinished = true; });
        };
        task->start(
            [&](const SlicedTask::Turn&) {
                ++oldSteps;
                if (how == How::restartFromStep)
                    restart();
                // After restart() this status belongs to the replaced run, so it must not bring
                // the old step back.
                return Status::more;
            },
            [&] { oldFinished = true; });
        // The old step has to run once to restart the task, hence the expected count of 1 here and
        // 0 in the other cases.
        if (how == How::restartFromStep)
            oneTurn();
        if (how == How::restart)
            restart();
        else if (how == How::cancel)
            task->cancel();
        else if (how == How::destroy)
            task.reset();
        if (task) {
            EXPECT_NE(task->generation(), 0u);
        }
        // The new run needs two turns at one step each; the spare ones would expose a stale step.
        for (int i = 0; i < 5; ++i)
            oneTurn();
        EXPECT_EQ(oldSteps, how == How::restartFromStep ? 1 : 0);
        EXPECT_FALSE(oldFinished);
        const bool restarted = how == How::restart || how == How::restartFromStep;
        EXPECT_EQ(newSteps, restarted ? 2 : 0);
        EXPECT_EQ(newFinished, restarted);
    }
}

TEST(SlicedTask, AWaitingTaskGoesOnWhenResumedFromAnotherThread) {
    SlicedTask task;
    task.setBudget(0us);
    int steps = 0;
    bool ready = false;
    bool finished = false;
    task.start(
        [&](const SlicedTask::Turn&) {
            ++steps;
            if (!ready)
                return Status::waiting;
            return Status::finished;
        },
        [&] { finished = true; });
    for (int i = 0; i < 5; ++i)
        oneTurn();
    EXPECT_EQ(steps, 1) << "a waiting task takes no turns";
    // Set before the worker starts, so the resumed step finds it true and finishes as step 2.
    ready = true;
    std::thread worker([&task] { task.resume(); });
    worker.join();
    ASSERT_TRUE(processEventsUntil([&] { return finished; }));
    EXPECT_EQ(steps, 2);
}

TEST(SlicedTask, FinishNowRunsTheRestAtOnceAndDropsTheQueuedTurn) {
    SlicedTask task;
    task.setBudget(0us);
    int steps = 0;
    // A count rather than a flag, so that a second call would show.
    int finished = 0;
    bool finishingNow = false;
    task.start(
        [&](const SlicedTask::Turn& turn) {
            if (finishingNow) {
                EXPECT_FALSE(turn.expired()) << "no budget once finishing now";
            }
            return ++steps == 10 ? Status::finished : Status::more;
        },
        [&] { ++finished; });
    // Runs step 1 and leaves the next turn queued, so finishNow() has steps 2 to 10 left to run
    // before it returns.
    oneTurn();
    EXPECT_EQ(steps, 1);
    finishingNow = true;
    task.finishNow();
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(finished, 1);
    // Were the queued turn still live, it would raise steps to 11, past the value that ends the
    // task.
    for (int i = 0; i < 5; ++i)
        oneTurn();
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(finished, 1);
}
