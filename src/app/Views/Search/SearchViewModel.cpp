#include "Views/Search/SearchViewModel.h"

#include "Localization/L10n.h"
#include "Models/Money.h"
#include "Support/TextTrimming.h"

#include <QMetaObject>

namespace purslet {

SearchViewModel::SearchViewModel(QObject* parent)
    : QObject(parent), m_results(new SearchResultListModel(this)), m_captureTask(this) {}

SearchViewModel::~SearchViewModel() {
    // Stop and join the worker first: a delivery then cannot be posted to an object half gone.
    m_worker.reset();
}

void SearchViewModel::setEnvironment(AppEnvironment* environment) {
    if (environment == m_environment)
        return;
    m_subscription.reset();
    m_worker.reset();
    m_captureTask.cancel();
    m_capture.reset();
    m_pendingDeltas.clear();
    m_waitingTicket.reset();
    m_answered = false;
    m_awaitingLoad = false;
    m_results->reset(nullptr, {});
    if (m_environment)
        disconnect(m_environment, nullptr, this, nullptr);
    m_environment = environment;
    m_context = environment ? &environment->context() : nullptr;
    if (m_context) {
        m_subscription = m_context->subscribe(*this);
        // Results come back on the worker's thread; they are shown on this one.
        const std::uint64_t generation = ++m_workerGeneration;
        m_worker = std::make_unique<SearchWorker>([this, generation](std::uint64_t ticket,
                                                                     SearchResults results) {
            auto shared = std::make_shared<SearchResults>(std::move(results));
            QMetaObject::invokeMethod(
                this, [this, generation, ticket, shared] { receive(generation, ticket, std::move(*shared)); },
                Qt::QueuedConnection);
        },
        // The capture waits while the worker has slices in hand (see captureStep).
        [this] { m_captureTask.resume(); });
        // A query typed meanwhile waits in the worker, which answers none before it has an index.
        m_awaitingLoad = !m_context->isFullyLoaded();
        if (m_awaitingLoad)
            connect(m_environment, &AppEnvironment::storeLoadedChanged, this, &SearchViewModel::storeLoaded);
        else
            startCapture();
    }
    emit environmentChanged();
    emit stateChanged();
    submit();
}

void SearchViewModel::startCapture() {
    // Slices of a quarter of the capture's usual step: the few the worker holds at a time then
    // cost a few megabytes at most, and a turn still copies as many as its time allows.
    m_capture.emplace(SearchSnapshotCapture::defaultRecordsPerStep / 4);
    m_captureBegun = false;
    m_pendingDeltas.clear();
    m_captureTask.cancel(); // the slices of an older capture are dropped
    // The first slice at once (a small store is copied whole before the next query goes out),
    // the rest a slice per step, which keeps the window drawing while a large store is copied.
    if (captureStep() == SlicedTask::Status::more)
        m_captureTask.start([this](const SlicedTask::Turn&) { return captureStep(); });
}

SlicedTask::Status SearchViewModel::captureStep() {
    if (!m_capture || !m_context || !m_worker)
        return SlicedTask::Status::finished;
    // Copying runs far faster than folding: two slices ahead of the worker are enough to keep it
    // busy, more would only hold memory.
    if (m_captureBegun && m_worker->slicesWaiting() >= 2)
        return SlicedTask::Status::waiting;
    // Each slice goes to the worker as it is copied, which folds and frees it while the next is
    // copied: the store is never held twice over, as a copy and as the index built from it.
    const bool complete = m_capture->step(*m_context);
    SearchSnapshot slice = m_capture->takeSlice();
    if (m_captureBegun)
        m_worker->extend(std::move(slice));
    else
        m_worker->reset(std::move(slice));
    m_captureBegun = true;
    if (!complete)
        return SlicedTask::Status::more;
    m_capture.reset();
    for (SearchDelta& delta : m_pendingDeltas)
        m_worker->apply(std::move(delta));
    m_pendingDeltas.clear();
    return SlicedTask::Status::finished;
}

void SearchViewModel::storeLoaded() {
    if (!m_awaitingLoad || !m_context || !m_context->isFullyLoaded())
        return;
    m_awaitingLoad = false;
    startCapture();
    emit stateChanged();
}

void SearchViewModel::hand(SearchDelta delta) {
    if (delta.needsSnapshot) {
        startCapture();
        return;
    }
    if (m_capture)
        m_pendingDeltas.push_back(std::move(delta));
    else if (m_worker)
        m_worker->apply(std::move(delta));
}

void SearchViewModel::contextDidChange(const ChangeSet& changes) {
    if (!m_context)
        return;
    if (m_awaitingLoad) {
        // The index is built from the whole store once it is in, changes made meanwhile with it.
        if (changes.loaded)
            storeLoaded();
        return;
    }
    SearchDelta delta = SearchDelta::from(changes, *m_context);
    if (delta.empty())
        return;
    hand(std::move(delta));
    // The shown results may name records that changed: ask again.
    submit();
}

void SearchViewModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    submit();
}

void SearchViewModel::submit() {
    const std::string text = m_query.toStdString();
    if (!m_worker || trimmedWhitespaceAndNewlines(text).empty()) {
        if (m_worker)
            m_worker->cancelSearch();
        const bool changed = m_waitingTicket || m_answered || m_results->count() > 0;
        m_waitingTicket.reset();
        m_answered = false;
        m_results->reset(m_context, {});
        if (changed)
            emit stateChanged();
        return;
    }
    const bool wasSearching = searching();
    m_waitingTicket = m_worker->search(text);
    if (!wasSearching)
        emit stateChanged();
}

void SearchViewModel::receive(std::uint64_t generation, std::uint64_t ticket, SearchResults results) {
    // An older query's results that were already on their way, or an earlier worker's.
    if (generation != m_workerGeneration || !m_waitingTicket || ticket != *m_waitingTicket)
        return;
    m_waitingTicket.reset();
    m_answered = true;
    m_results->reset(m_context, std::move(results));
    emit stateChanged();
}

QString SearchViewModel::summaryText() const {
    if (!m_answered)
        return {};
    const std::string count = L10n::format("Found: %lld", std::int64_t(matchCount()));
    const std::string total = L10n::format("Total: %@", Money::display(totalCents()));
    return QString::fromStdString(count + " · " + total);
}

} // namespace purslet
