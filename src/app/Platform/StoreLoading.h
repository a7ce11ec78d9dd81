#pragma once

#include "Store/ModelContext.h"

#include <QObject>

namespace purslet {

// Drives the store's background load on the interface thread: once started (after the first
// frame), the worker reads the rest of the store and this merges it into the main context in
// slices of a few milliseconds each, letting frames and input through in between.
class StoreLoading : public QObject {
    Q_OBJECT

  public:
    explicit StoreLoading(ModelContext& context, QObject* parent = nullptr);
    ~StoreLoading() override;
    StoreLoading(const StoreLoading&) = delete;
    StoreLoading& operator=(const StoreLoading&) = delete;

    // Starts the worker (again: nothing).
    void start();

  signals:
    // Every stored expense is in the context.
    void finished();

  private:
    Q_INVOKABLE void mergeSlice();

    ModelContext& m_context;
    bool m_started = false;
    bool m_queued = false;
};

} // namespace purslet
