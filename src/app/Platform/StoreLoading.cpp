#include "Platform/StoreLoading.h"

#include "Platform/MemoryRelease.h"

#include <algorithm>
#include <chrono>

namespace purslet {

StoreLoading::StoreLoading(ModelContext& context, QObject* parent) : QObject(parent), m_context(context) {
    if (!m_context.isFullyLoaded())
        m_subscription = m_context.subscribe(*this);
}

StoreLoading::~StoreLoading() {
    // After this returns the worker calls nothing more here (resume() included).
    if (m_started)
        m_context.startBackgroundLoad({});
    m_merge.cancel();
}

void StoreLoading::start() {
    if (m_started)
        return;
    m_started = true;
    if (m_context.isFullyLoaded()) {
        finish();
        return;
    }
    m_merge.start([this](const SlicedTask::Turn& turn) { return mergeSlice(turn); });
    // Called on the worker thread: resume() posts the next turn and does nothing else there.
    m_context.startBackgroundLoad([this] { m_merge.resume(); });
}

void StoreLoading::finish() {
    m_subscription.reset();
    m_merge.cancel();
    if (m_finished)
        return;
    m_finished = true;
    // The load's buffers are freed: their pages go back to the system.
    releaseFreedMemory();
    emit finished();
}

void StoreLoading::contextDidChange(const ChangeSet& changes) {
    if (changes.loaded && m_context.isFullyLoaded())
        finish();
}

SlicedTask::Status StoreLoading::mergeSlice(const SlicedTask::Turn& turn) {
    if (m_finished)
        return SlicedTask::Status::finished;
    if (m_context.isFullyLoaded()) {
        m_context.processPendingChanges();
        finish();
        return SlicedTask::Status::finished;
    }
    if (!m_context.hasRowsToMerge())
        return SlicedTask::Status::waiting; // the worker resumes the task with its next part
    // Observers told of the merge may finish this (contextDidChange): the task is then cancelled.
    if (m_context.mergeLoaded(std::max(turn.remaining(), std::chrono::microseconds(1)))) {
        finish();
        return SlicedTask::Status::finished;
    }
    return SlicedTask::Status::more;
}

} // namespace purslet
