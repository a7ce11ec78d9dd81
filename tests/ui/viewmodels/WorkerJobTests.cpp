#include "Platform/WorkerJob.h"

#include "Exchange/CSVExport.h"
#include "Localization/DateFormatting.h"
#include "Models/Category.h"
#include "Models/Expense.h"
#include "Support/FileError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace purslet;

namespace {

// Runs the event loop until `condition` holds or a generous deadline passes (a loaded machine
// only makes it slower, never wrong).
template <typename Condition> bool processEventsUntil(Condition condition) {
    QDeadlineTimer deadline(30'000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// What the work throws reaches the continuation as itself, not as Qt's carrier, and reads as
// the sentence the user is shown.
TEST(WorkerJob, TheContinuationGetsWhatTheWorkThrew) {
    QObject receiver;
    std::exception_ptr failure;
    QThread* continuedOn = nullptr;
    bool continued = false;
    QtConcurrent::run([]() -> int {
        throw FileError("/nowhere/expenses.csv", std::make_error_code(std::errc::no_space_on_device));
    }).then(&receiver, [&](QFuture<int> done) {
        continuedOn = QThread::currentThread();
        failure = failureOf(done);
        continued = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return continued; }));
    EXPECT_EQ(continuedOn, QThread::currentThread());
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
        EXPECT_EQ(error.path().filename(), "expenses.csv");
        EXPECT_EQ(describeFailure(failure), QString::fromStdString(error.description()));
    } catch (...) {
        ADD_FAILURE() << "the work's own exception was not the one delivered";
    }

    // Any other exception reads as its message; a job that succeeded has no failure.
    const auto plain = QtConcurrent::run([]() -> int { throw std::runtime_error("disk on fire"); });
    EXPECT_EQ(describeFailure(failureOf(plain)), QStringLiteral("disk on fire"));
    EXPECT_FALSE(failureOf(QtConcurrent::run([] { return 1; })));
    EXPECT_TRUE(describeFailure(nullptr).isEmpty());
}

// A screen that goes away before its job ends is never called back: the job runs to its end,
// its continuation is dropped (every action's destructor relies on it).
TEST(WorkerJob, NoContinuationAfterTheReceiverIsGone) {
    for (const bool finishFirst : {false, true}) {
        SCOPED_TRACE(finishFirst ? "gone after the job" : "gone during the job");
        auto receiver = std::make_unique<QObject>();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        bool called = false;
        whenFinished(receiver.get(), QtConcurrent::run([released] {
                         released.wait();
                         return std::string("late");
                     }),
                     [&called](QFuture<std::string>) { called = true; });
        if (finishFirst) {
            release.set_value();
            QThreadPool::globalInstance()->waitForDone();
            receiver.reset();
        } else {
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

TEST(WorkerJob, AnExportIsWrittenFromASnapshotWhileTheInterfaceThreadFormatsDates) {
    const auto tmp = std::filesystem::temp_directory_path() / ("purslet-job-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.string()));

    // The records stay on this thread; the worker gets plain values.
    auto food = std::make_shared<Category>("Food", "🍔", "#F97316", 0, Date(0), std::nullopt);
    std::vector<ExpenseRef> expenses;
    for (int i = 0; i < 2000; ++i)
        expenses.push_back(makeExpense(1.25, Date(1709820309.0 - i * 3600.0), "note, " + std::to_string(i),
                                       i % 2 ? food : nullptr, Date(0)));
    ExchangeSnapshot snapshot = ExchangeSnapshot::take({food}, expenses);
    const std::string expected = CSVExport::text(expenses);

    QObject receiver;
    std::optional<std::filesystem::path> written;
    QtConcurrent::run([snapshot = std::move(snapshot)] {
        return CSVExport::write(snapshot);
    }).then(&receiver, [&](QFuture<std::filesystem::path> done) {
        ASSERT_FALSE(failureOf(done));
        written = done.result();
    });
    // Meanwhile the interface thread keeps using its own calendar.
    int formatted = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        (void)isoDay(Date(1709820309.0 + formatted++ * 86400.0));
        return written.has_value();
    }));
    EXPECT_GT(formatted, 0);
    std::ifstream in(*written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), expected);

    qputenv("TMPDIR", savedTmp);
    if (savedTmp.isEmpty())
        qunsetenv("TMPDIR");
    std::filesystem::remove_all(tmp);
}

// The watcher's delivery: a result and a thrown error reach the receiver; a job given up before
// it ran (cancelled, nothing in it) and a receiver gone first get nothing.
TEST(WorkerJob, WhenFinishedDeliversResultsAndErrorsButNotAJobGivenUp) {
    QObject receiver;
    std::optional<int> value;
    std::exception_ptr failure;
    int calls = 0;
    const auto record = [&](const QFuture<int>& done) {
        ++calls;
        failure = failureOf(done);
        if (!failure)
            value = done.result();
    };
    whenFinished(&receiver, QtConcurrent::run([] { return 7; }), record);
    ASSERT_TRUE(processEventsUntil([&] { return calls == 1; }));
    EXPECT_EQ(value, 7);

    whenFinished(&receiver, QtConcurrent::run([]() -> int { throw std::runtime_error("no room"); }), record);
    ASSERT_TRUE(processEventsUntil([&] { return calls == 2; }));
    EXPECT_EQ(describeFailure(failure), QStringLiteral("no room"));

    {
        QPromise<int> givenUp;
        whenFinished(&receiver, givenUp.future(), record);
        givenUp.start();
        givenUp.future().cancel();
        givenUp.finish();
    }
    {
        auto gone = std::make_unique<QObject>();
        QPromise<int> late;
        whenFinished(gone.get(), late.future(), record);
        late.start();
        gone.reset();
        late.addResult(1);
        late.finish();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 2);
}

} // namespace
