#pragma once

#include "Platform/SlicedTask.h"
#include "Recurrence/BulkArrival.h"
#include "Recurrence/RuleRepository.h"
#include "Store/ModelContext.h"

#include <QFuture>
#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace purslet {

// Brings the automatic rules' due occurrences in for the app. A few (a day or a month since the
// last start) arrive at once in one save (RuleRepository::arrive); many (a rule that last ran
// years ago) are written by a worker on its own connection and taken into the context a slice
// per turn (BulkArrival), so the window stays responsive. Either way all of them are stored in
// one transaction or none, and `done` hears what arrived, or the failure.
//
// A run asked for while one is under way is done after it (the day may have moved again). A
// large catch-up waits for a store still loading in the background (the app runs it again when
// the load has finished: see run()).
class RecurringCatchUp : public QObject {
    Q_OBJECT
  public:
    using Done = std::function<void(const std::optional<StoreError>& failure, ArrivalResult arrived)>;

    RecurringCatchUp(ModelContext& context, RuleRepository& rules, Done done, QObject* parent = nullptr);
    ~RecurringCatchUp() override;

    // Catches up to `today`. Returns false when many are due but the store is still loading:
    // nothing was done, run it again once loaded.
    bool run(CalendarDay today);
    [[nodiscard]] bool running() const { return m_writing || m_adoption.running(); }
    // Fewer than this go through one save (tests lower it).
    void setBulkFrom(std::size_t count) { m_bulkFrom = count; }

  private:
    void adopt();
    void finished();

    ModelContext& m_context;
    RuleRepository& m_rules;
    Done m_done;
    std::size_t m_bulkFrom = BulkArrival::kAtLeast;
    QFuture<void> m_write;
    bool m_writing = false; // from the start of the worker's write until its continuation
    std::shared_ptr<std::optional<BulkArrival::Written>> m_written;
    SlicedTask m_adoption;
    std::optional<CalendarDay> m_again; // a run asked for meanwhile
};

} // namespace purslet
