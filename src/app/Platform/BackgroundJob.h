#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace purslet {

// What a background job gave: its value, or what it threw, held until the receiver takes it on
// its own thread.
template <typename T> class JobResult {
  public:
    static_assert(!std::is_void_v<T>, "a job returns a value; return bool or a small struct");

    [[nodiscard]] bool failed() const { return static_cast<bool>(m_error); }

    // The job's value; rethrows, on the receiver's thread, what the job threw (so an error's
    // description is looked up where texts are made).
    [[nodiscard]] T take() {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }

  private:
    template <typename Work, typename Done> friend void runInBackground(QObject*, Work&&, Done&&);
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

// How work leaves the interface thread: `work` runs on a worker of the global thread pool and
// its result reaches `done` on the thread of `receiver` (the interface thread) through the
// event loop, never synchronously. When the receiver is destroyed first, the result is dropped
// and `done` is never called; the work itself runs to its end.
//
// The work gets only values it owns (an ExchangeSnapshot, paths, numbers), captured by value:
// never the live ModelContext, its records, the store's connection or UserSettings, which
// belong to the interface thread. Texts shown to the user are made in `done`, on that thread.
//
// Call it on the receiver's thread. `work` returns a value of type T (not void); `done` takes a
// JobResult<T>.
template <typename Work, typename Done> void runInBackground(QObject* receiver, Work&& work, Done&& done) {
    using T = std::decay_t<std::invoke_result_t<std::decay_t<Work>&>>;
    using Result = JobResult<T>;

    // The watcher is the receiver's child: destroyed with it, it stops the delivery (Qt makes
    // that safe against a worker finishing at the same moment).
    auto* watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::forward<Done>(done)]() mutable {
                         watcher->deleteLater();
                         QFuture<Result> future = watcher->future();
                         if (future.resultCount() > 0)
                             done(future.takeResult());
                     });

    auto promise = std::make_shared<QPromise<Result>>();
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, work = std::forward<Work>(work)]() mutable {
        promise->start();
        Result result;
        try {
            result.m_value.emplace(work());
        } catch (...) {
            result.m_error = std::current_exception();
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
}

} // namespace purslet
