#pragma once

#include "AppEnvironment.h"
#include "Platform/SlicedTask.h"
#include "Search/ExpenseSearch.h"
#include "Search/SearchWorker.h"
#include "Store/ModelContext.h"
#include "Views/Search/SearchResultListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace purslet {

// Search over every month of the store, for the search panel of the expenses tab. The query is
// answered on a thread of its own (SearchWorker) from an index of value copies; the interface
// thread only copies the records (a slice per event-loop turn), hands over each store change and
// each keystroke, and shows the newest query's results: a newer query stops an older one, and
// the results of an older one that still arrive are dropped.
class SearchViewModel : public QObject, public ContextObserver {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(purslet::SearchResultListModel* results READ results CONSTANT)
    // A query is waiting for its results.
    Q_PROPERTY(bool searching READ searching NOTIFY stateChanged)
    // The store is still loading: queries wait for every expense to be in (the screen shows a
    // busy indicator while one waits).
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // The results shown answer the query typed (not blank).
    Q_PROPERTY(bool answered READ answered NOTIFY stateChanged)
    Q_PROPERTY(bool noResults READ noResults NOTIFY stateChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY stateChanged)
    Q_PROPERTY(qint64 totalCents READ totalCents NOTIFY stateChanged)
    // "Found: N · Total: €…", for answered queries.
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY stateChanged)

  public:
    explicit SearchViewModel(QObject* parent = nullptr);
    ~SearchViewModel() override;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    [[nodiscard]] QString query() const { return m_query; }
    // Each keystroke: the query goes to the worker (a blank one clears the results at once).
    void setQuery(const QString& query);

    [[nodiscard]] SearchResultListModel* results() const { return m_results; }
    [[nodiscard]] bool searching() const { return m_waitingTicket.has_value(); }
    [[nodiscard]] bool answered() const { return m_answered; }
    [[nodiscard]] bool loading() const { return m_awaitingLoad; }
    [[nodiscard]] bool noResults() const { return m_answered && m_results->count() == 0; }
    [[nodiscard]] int matchCount() const { return m_results->count(); }
    [[nodiscard]] qint64 totalCents() const { return m_results->results().totalCents; }
    [[nodiscard]] QString summaryText() const;

    void contextDidChange(const ChangeSet& changes) override;

  signals:
    void environmentChanged();
    void queryChanged();
    void stateChanged();

  private:
    void startCapture();
    // The store is fully loaded now: the index is built, and a waiting query answered.
    void storeLoaded();
    // One slice of the capture; the last hands the snapshot to the worker.
    SlicedTask::Status captureStep();
    void hand(SearchDelta delta);
    // Sends the current query to the worker again (the store changed) or for the first time.
    void submit();
    // Results of the worker of `generation` for `ticket`: taken only for the query waited for,
    // from the worker of the moment (tickets start again with each worker).
    void receive(std::uint64_t generation, std::uint64_t ticket, SearchResults results);

    QPointer<AppEnvironment> m_environment;
    ModelContext* m_context = nullptr;
    ContextSubscription m_subscription;
    SearchResultListModel* m_results;
    QString m_query;
    std::optional<SearchSnapshotCapture> m_capture;
    bool m_captureBegun = false; // the worker has the capture's first slice
    SlicedTask m_captureTask; // the capture, a slice per turn of the event loop
    // Counts the workers made, so a delivery still queued from an earlier one is known.
    std::uint64_t m_workerGeneration = 0;
    // Changes made while a capture is under way, applied once its index exists.
    std::vector<SearchDelta> m_pendingDeltas;
    std::optional<std::uint64_t> m_waitingTicket;
    bool m_answered = false;
    // The index waits for the background load: reading every expense before would complete the
    // load here, holding up the screen.
    bool m_awaitingLoad = false;
    // Last: destroyed (its thread stopped and joined) before anything it delivers to.
    std::unique_ptr<SearchWorker> m_worker;
};

} // namespace purslet
