/*
 * Turns due occurrences into expenses and stores them together with their ledger rows. The hold on
 * further arrivals moves with the data from Job to Written and is released once the last slice is
 * in. adopt() is called again with the same Written until it returns true.
 */
#include "Recurrence/BulkArrival.h"

#include "Support/Clock.h"

namespace purslet::BulkArrival {

std::optional<Job> begin(RuleRepository& rules, ModelContext& context, CalendarDay today,
                         std::size_t atLeast) {
    if (!rules.arrivalAllowed() || rules.arrivalsHeld() || context.hasChanges())
        return std::nullopt;
    std::vector<Occurrence> due = rules.dueArrivals(today);
    // The empty test still counts when atLeast is 0: without it a job with no expenses would
    // start.
    if (due.empty() || due.size() < atLeast)
        return std::nullopt;
    Job job;
    job.expenses.reserve(due.size());
    const Date now = Clock::now();
    for (const Occurrence& o : due) {
        // 1250 cents go in as 12.5; the constructor works the cents out again from that double.
        job.expenses.push_back(makeExpense(static_cast<double>(o.amountCents) / 100.0, expenseDate(o.day),
                                           o.note, rules.occurrenceCategory(o), now));
    }
    auto started = StoreAppend::begin(context, {}, job.expenses);
    if (!started)
        return std::nullopt;
    // The expenses have their identities now: the ledger rows name them.
    job.entries.reserve(due.size());
    // The expenses were made in the order of due, so one index pairs an occurrence with its
    // record.
    for (std::size_t i = 0; i < due.size(); ++i)
        job.entries.push_back(
            {due[i].rule, due[i].day, LedgerState::added, job.expenses[i]->persistentModelID()});
    job.plan = std::move(started->plan);
    job.lease = std::move(started->lease);
    // Taken last, so no early return above has a hold to give back.
    job.hold = rules.holdArrivals();
    return job;
}

Written write(Job job, const std::function<void(std::size_t)>& progress) {
    Written written;
    written.hold = std::move(job.hold);
    written.entries = std::move(job.entries);
    // The callback reads the entries from their new place, as job.entries has been moved from.
    const std::vector<LedgerEntry>& entries = written.entries;
    written.appended = StoreAppend::write(
        job.plan, std::move(job.lease), {}, std::move(job.expenses), progress,
        [&entries](SQLite::Database& database) { RuleRepository::writeLedgerEntries(database, entries); });
    return written;
}

bool adopt(RuleRepository& rules, ModelContext& context, Written& written, std::size_t count,
           ArrivalResult* arrived) {
    // The flag limits this to the first slice; later calls go straight on to the append.
    if (!written.recorded) {
        // Stored already: the ledger knows them before the first expense shows, so nothing
        // computes them as due again meanwhile.
        rules.recordArrived(written.entries);
        written.recorded = true;
    }
    if (!StoreAppend::adopt(context, written.appended, count))
        return false;
    written.hold.reset();
    if (arrived) {
        arrived->expenses = written.appended.expenses;
        arrived->entries = std::move(written.entries);
    }
    return true;
}

} // namespace purslet::BulkArrival
