/*
 * Brings due occurrences in by one of two routes. Small catch-ups go through a direct save inside
 * run(). Large ones start a worker that fills m_written, after which adopt() feeds the rows to the
 * context in slices. Both bulk outcomes, failure and success, report through m_done and end in
 * finished(), which starts a run asked for in the meantime.
 */
#include "Platform/RecurringCatchUp.h"

#include "Platform/WorkerJob.h"

#include <QThreadPool>

namespace purslet {

namespace {

// Expenses taken into the context per step of the sliced adoption.
constexpr std::size_t kAdoptionStep = 5'000;

} // namespace

RecurringCatchUp::RecurringCatchUp(ModelContext& context, RuleRepository& rules, Done done, QObject* parent)
    : QObject(parent), m_context(context), m_rules(rules), m_done(std::move(done)), m_adoption(this) {}

RecurringCatchUp::~RecurringCatchUp() {
    if (m_writing)
        (void)failureOf(m_write); // waits: once committed the context must show the rows
    // Stored already: the context and the ledger in memory must hold them too.
    if (m_written && *m_written) {
        // No later turn will come for the slices, so what is left is adopted here back to back.
        // m_done is not called for it.
        while (!BulkArrival::adopt(m_rules, m_context, **m_written, kAdoptionStep)) {
        }
    }
}

bool RecurringCatchUp::run(CalendarDay today) {
    if (running()) {
        // Only the latest day is kept: requests for the 3rd and then the 4th during one write lead
        // to a single further run, for the 4th.
        m_again = today;
        return true;
    }
    if (m_rules.arrivalAllowed() && !m_context.isFullyLoaded() &&
        m_rules.dueArrivals(today).size() >= m_bulkFrom)
        return false; // the append needs every record: after the load
    auto job =
        m_context.isFullyLoaded() ? BulkArrival::begin(m_rules, m_context, today, m_bulkFrom) : std::nullopt;
    // Without a bulk job the save happens before run() returns, and so does the call to m_done.
    // When nothing arrived and nothing failed, m_done is not called at all.
    if (!job) {
        ArrivalResult arrived;
        const std::optional<StoreError> failure = m_rules.arrive(today, &arrived);
        if (failure || arrived.count() > 0)
            m_done(failure, std::move(arrived));
        return true;
    }
    // The inner optional is filled only once write() has returned. If it throws, the optional
    // stays empty and the destructor has nothing to adopt.
    m_written = std::make_shared<std::optional<BulkArrival::Written>>();
    m_writing = true;
    m_write =
        QtConcurrent::run([job = std::move(*job), written = m_written](QPromise<void>& promise) mutable {
            *written =
                BulkArrival::write(std::move(job), [&promise](std::size_t) { throwIfCancelled(promise); });
        });
    whenFinished(this, m_write, [this](QFuture<void> done) {
        m_writing = false;
        if (const std::exception_ptr failure = failureOf(done)) {
            m_written.reset();
            std::optional<StoreError> error;
            try {
                std::rethrow_exception(failure);
            } catch (const StoreError& storeError) {
                error = storeError;
            } catch (...) {
                error = StoreError(StoreError::Kind::saveFailed, "the catch-up could not be written");
            }
            m_done(error, {});
            finished();
            return;
        }
        adopt();
    });
    return true;
}

void RecurringCatchUp::adopt() {
    auto arrived = std::make_shared<ArrivalResult>();
    // Each turn passes the same `arrived`, so the result has to outlive the single turns and is
    // shared with the final step.
    m_adoption.start(
        [this, arrived](const SlicedTask::Turn&) {
            return BulkArrival::adopt(m_rules, m_context, **m_written, kAdoptionStep, arrived.get())
                       ? SlicedTask::Status::finished
                       : SlicedTask::Status::more;
        },
        [this, arrived] {
            // The written rows' bookkeeping is freed off this thread.
            QThreadPool::globalInstance()->start(
                [written = std::move(m_written)]() mutable { written.reset(); });
            m_written.reset();
            // m_written is empty by now, so destroying this object from here on cannot adopt the
            // same rows a second time.
            m_done(std::nullopt, std::move(*arrived));
            finished();
        });
}

void RecurringCatchUp::finished() {
    // Emptied before the new run starts, so that run does not find its own day waiting when it
    // finishes.
    if (const auto again = std::exchange(m_again, std::nullopt))
        (void)run(*again);
}

} // namespace purslet
