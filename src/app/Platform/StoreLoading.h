#pragma once

#include "Platform/SlicedTask.h"
#include "Store/ModelContext.h"

#include <QObject>

namespace purslet {

// Drives the store's background load on the interface thread: once started (after the first
// frame), the worker reads the rest of the store and this merges it into the main context as it
// comes, a sliced task (SlicedTask) of a few milliseconds per turn, letting frames and input
// through in between; the task waits while the worker reads and resumes when it hands a part over.
//
// Screens that need expenses not loaded yet wait for finished() (or for the context's `loaded`
// notices): reading lists only what is merged so far, and finishLoading() would complete the
// load on the spot and hold up the interface thread.
class StoreLoading : public QObject, private ContextObserver {
    Q_OBJECT

  public:
    explicit StoreLoading(ModelContext& context, QObject* parent = nullptr);
    ~StoreLoading() override;
    StoreLoading(const StoreLoading&) = delete;
    StoreLoading& operator=(const StoreLoading&) = delete;

    // Starts the worker (again: nothing).
    void start();
    [[nodiscard]] bool started() const { return m_started; }
    // True once finished() was emitted.
    [[nodiscard]] bool isFinished() const { return m_finished; }

  signals:
    // Every stored expense is in the context (or the rest turned out unreadable: see the
    // context's loadError). Emitted once: by start() for a store that was whole already, else
    // when the last rows are merged, or when a caller merged them itself (finishLoading).
    void finished();

  private:
    SlicedTask::Status mergeSlice(const SlicedTask::Turn& turn);
    void finish();
    // A caller completed the load itself (finishLoading): nothing more will be merged.
    void contextDidChange(const ChangeSet& changes) override;

    ModelContext& m_context;
    ContextSubscription m_subscription;
    SlicedTask m_merge;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace purslet
