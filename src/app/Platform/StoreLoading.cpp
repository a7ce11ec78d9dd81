#include "Platform/StoreLoading.h"

#include <QMetaObject>

#include <chrono>

namespace purslet {

namespace {
// Long enough to merge a slice, short enough never to delay a frame noticeably.
constexpr std::chrono::microseconds kSliceBudget{4000};
} // namespace

StoreLoading::StoreLoading(ModelContext& context, QObject* parent) : QObject(parent), m_context(context) {
    if (!m_context.isFullyLoaded())
        m_subscription = m_context.subscribe(*this);
}

StoreLoading::~StoreLoading() {
    // After this returns the worker posts nothing more here.
    if (m_started)
        m_context.startBackgroundLoad({});
}

void StoreLoading::start() {
    if (m_started)
        return;
    m_started = true;
    if (m_context.isFullyLoaded()) {
        finish();
        return;
    }
    // Called on the worker thread: posting is the one thing it does here.
    m_context.startBackgroundLoad(
        [this] { QMetaObject::invokeMethod(this, &StoreLoading::mergeSlice, Qt::QueuedConnection); });
}

void StoreLoading::finish() {
    m_subscription.reset();
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}

void StoreLoading::contextDidChange(const ChangeSet& changes) {
    if (changes.loaded && m_context.isFullyLoaded())
        finish();
}

void StoreLoading::mergeSlice() {
    if (m_finished)
        return;
    if (m_context.isFullyLoaded()) {
        m_context.processPendingChanges();
        finish();
        return;
    }
    if (m_context.mergeLoaded(kSliceBudget)) {
        finish();
        return;
    }
    // Rows left to merge: the next slice after whatever else is waiting (a frame, input).
    if (m_context.hasRowsToMerge())
        QMetaObject::invokeMethod(this, &StoreLoading::mergeSlice, Qt::QueuedConnection);
}

} // namespace purslet
