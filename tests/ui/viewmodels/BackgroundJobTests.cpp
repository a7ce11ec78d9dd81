/*
 * Tests running a job on a pool thread and handing its result back to the receiver's thread. The
 * job's return value or exception travels in a JobResult, which the callback opens with take()
 * once the receiver's event loop runs. The tests block on promises and on the global pool to fix
 * the order of events, then run the loop themselves to permit delivery.
 */
#include "Platform/BackgroundJob.h"

#include "Support/FileError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

using namespace purslet;

namespace {

// Runs the event loop until `condition` holds or a generous deadline passes (a loaded machine
// only makes it slower, never wrong).
template <typename Condition> bool processEventsUntil(Condition condition) {
    QDeadlineTimer deadline(30'000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more after the loop, so a condition met by the last batch of events counts even if
    // the deadline has passed.
    return condition();
}

} // namespace

TEST(BackgroundJob, RunsOnAWorkerAndDeliversOnTheReceiversThreadThroughTheEventLoop) {
    QObject receiver;
    QThread* const interfaceThread = QThread::currentThread();
    // The promise carries the worker's thread out safely: get() blocks until the job has set it,
    // without running this thread's event loop.
    std::promise<QThread*> workerThread;
    std::optional<int> delivered;
    QThread* deliveredOn = nullptr;

    runInBackground(
        &receiver,
        [&workerThread] {
            workerThread.set_value(QThread::currentThread());
            return 42;
        },
        [&](JobResult<int> result) {
            deliveredOn = QThread::currentThread();
            delivered = result.take();
        });

    EXPECT_NE(workerThread.get_future().get(), interfaceThread);
    // The job is over, but nothing reaches the receiver outside its event loop.
    QThreadPool::globalInstance()->waitForDone();
    // Waiting for the pool does not process events, so the callback must still be pending here.
    EXPECT_FALSE(delivered);
    ASSERT_TRUE(processEventsUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(*delivered, 42);
    EXPECT_EQ(deliveredOn, interfaceThread);
}

TEST(BackgroundJob, AResultIsDroppedWhenTheReceiverIsGone) {
    // The receiver goes while the job still runs, and once more after the job ended but before
    // its result was delivered.
    for (const bool finishFirst : {false, true}) {
        SCOPED_TRACE(finishFirst ? "gone after the job" : "gone during the job");
        auto receiver = std::make_unique<QObject>();
        std::promise<void> release;
        // A shared future can be copied into the job, which then waits on its own handle until the
        // test lets it finish.
        std::shared_future<void> released = release.get_future().share();
        bool called = false;
        runInBackground(
            receiver.get(),
            [released] {
                released.wait();
                return std::string("late");
            },
            [&called](JobResult<std::string>) { called = true; });

        if (finishFirst) {
            release.set_value();
            QThreadPool::globalInstance()->waitForDone();
            receiver.reset();
        } else {
            // The job is still blocked on the future here, so the receiver is certainly destroyed
            // before there is a result. The release must come before waitForDone(), which would
            // otherwise wait forever.
            receiver.reset();
            release.set_value();
            QThreadPool::globalInstance()->waitForDone();
        }
        // Give any delivery every chance to happen.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(called);
    }
}

TEST(BackgroundJob, WhatTheJobThrowsIsRethrownOnTheReceiversThread) {
    QObject receiver;
    std::optional<FileError> caught;
    bool failed = false;
    runInBackground(
        &receiver,
        []() -> std::filesystem::path {
            throw FileError("/nowhere/expenses.csv", std::make_error_code(std::errc::no_space_on_device));
        },
        [&](JobResult<std::filesystem::path> result) {
            // Read before take(), which throws here and would skip anything after it in the block.
            failed = result.failed();
            try {
                (void)result.take();
            } catch (const FileError& error) {
                // Copies the error out of the handler, because the test examines it after the
                // callback has returned.
                caught = error;
            }
        });
    ASSERT_TRUE(processEventsUntil([&] { return caught.has_value(); }));
    EXPECT_TRUE(failed);
    EXPECT_EQ(caught->code(), std::errc::no_space_on_device);
    EXPECT_EQ(caught->path().filename(), "expenses.csv");
}
