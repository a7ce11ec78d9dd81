#pragma once

#include "Support/AppError.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

namespace purslet {

// Work leaves the interface thread through Qt's futures, one way for every job:
//
//     whenFinished(receiver, QtConcurrent::run([values](QPromise<T>& promise) { ... }),
//                  [](QFuture<T> done) { ... });
//
// The work runs on the global thread pool with values it owns (an ExchangeSnapshot, parsed
// rows, paths), never the live context, its records, the main connection or UserSettings. The
// continuation runs on the receiver's thread through its event loop; when the receiver is gone
// first it is never called. Cancelling the future (QFuture::cancel) is seen by the work through
// QPromise::isCanceled (throwIfCancelled). What the work throws is carried by the future to the
// continuation (failureOf), so texts are made there, on the interface thread. Progress goes
// through QPromise::setProgressRange and setProgressValue, which Qt passes on to a
// QFutureWatcher a few times a second at most. (Not QFuture::then(receiver, ...): in Qt 6.4 a
// receiver gone before the job ends trips an assertion, and a cancelled parent's continuation
// crashes at quit.)

// What the finished future's work threw (unwrapped from Qt's carrier), or null.
template <typename T> [[nodiscard]] std::exception_ptr failureOf(QFuture<T> future) {
    try {
        future.waitForFinished();
    } catch (const QUnhandledException& carried) {
        return carried.exception() ? carried.exception() : std::current_exception();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The sentence for what a job threw, made on the interface thread where texts are: an AppError's
// own description, else the exception's message; empty for no failure.
[[nodiscard]] inline QString describeFailure(const std::exception_ptr& failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return QString::fromStdString(error.description());
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    return {};
}

// Thrown on a worker to give up a job whose future was cancelled; nobody receives it.
struct JobCancelled : std::exception {
    [[nodiscard]] const char* what() const noexcept override { return "cancelled"; }
};

template <typename T> void throwIfCancelled(const QPromise<T>& promise) {
    if (promise.isCanceled())
        throw JobCancelled();
}

// Calls `continuation(future)` on the receiver's thread once the job has finished, unless the
// receiver is gone first or the job was given up before it ran (the pool drops jobs it never
// started when the app quits: nothing was done, nothing is said). A watcher owned by the
// receiver rather than QFuture::then(receiver, ...): Qt 6.4 crashes running a cancelled
// parent's continuation on its context object.
template <typename T, typename Continuation>
void whenFinished(QObject* receiver, QFuture<T> future, Continuation continuation) {
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, continuation = std::move(continuation)]() mutable {
                         watcher->deleteLater();
                         const QFuture<T> done = watcher->future();
                         if (done.isCanceled() && done.resultCount() == 0 && !failureOf(done))
                             return;
                         continuation(done);
                     });
    watcher->setFuture(std::move(future));
}

} // namespace purslet
