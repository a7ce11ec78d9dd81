#pragma once

#include "Search/ExpenseSearch.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace purslet {

// Runs search on a thread of its own: builds the index from a snapshot, applies deltas in the
// order given, and answers the newest query only (a query given while another runs stops that
// one). The interface thread only hands over values and gets results back through `deliver`.
//
// Use: capture a snapshot (SearchSnapshotCapture) and reset() with it; pass every delta the
// context produced since the capture began to apply(), in order; call search() per keystroke.
// A delta that needs a snapshot (after a rollback) leaves the worker without an index: queries
// then wait until the next reset().
class SearchWorker {
  public:
    // Called on the worker thread with the results of a query and the ticket search() returned
    // for it; never for a query that a newer one superseded before it finished, nor once
    // cancelSearch() has returned for it. It may call search(), apply() and reset(), not
    // cancelSearch() or destroy the worker.
    using Delivery = std::function<void(std::uint64_t ticket, SearchResults results)>;

    // Called on the worker thread each time a slice of a capture has been folded (see extend()).
    using SliceFolded = std::function<void()>;

    explicit SearchWorker(Delivery deliver, SliceFolded sliceFolded = {});
    // Stops whatever runs and joins the thread.
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    // Replaces the index with one built from `snapshot`; drops the deltas not yet applied (they
    // belong to the older index) and stops an unfinished older build. The snapshot may be the
    // first slice of a capture (not `complete`): extend() then hands over the rest, and the
    // older index answers queries until the last slice is in.
    void reset(SearchSnapshot snapshot);
    // The next slice of the capture that reset() began; each is folded and freed as it comes.
    void extend(SearchSnapshot slice);
    // The slices handed over and not yet folded: a capture that runs ahead of the folding waits
    // on this, or the copies would pile up to the whole store again.
    [[nodiscard]] std::size_t slicesWaiting();
    // Applies a change after the ones given before.
    void apply(SearchDelta delta);
    // Queues a query, stopping the one that runs; returns the ticket its results will carry.
    [[nodiscard]] std::uint64_t search(std::string query);
    // Stops the running query and forgets a queued one; once it returns, neither is delivered
    // (a delivery under way is waited for).
    void cancelSearch();

  private:
    void run(std::stop_token stop);

    Delivery m_deliver;
    SliceFolded m_sliceFolded;
    std::mutex m_mutex;
    // Held while results are delivered, so cancelSearch() can wait for a delivery under way.
    std::mutex m_delivering;
    std::condition_variable_any m_wake;
    std::deque<SearchSnapshot> m_slices; // of the newest capture, not yet folded
    bool m_newBuild = false;             // m_slices begin a capture: the builder starts over
    bool m_building = false;             // a capture's slices are still to come or to fold
    std::uint64_t m_generation = 0;      // counts reset() calls
    std::optional<SearchIndexBuilder> m_builder; // the worker thread's own
    std::stop_source m_buildStop;
    std::vector<SearchDelta> m_deltas;
    std::optional<std::pair<std::uint64_t, std::string>> m_query;
    std::stop_token m_queryStop;
    SearchQueue m_queries;
    std::shared_ptr<const SearchIndex> m_index;
    std::uint64_t m_lastTicket = 0;
    std::jthread m_thread; // last: started once everything above exists, stopped first
};

} // namespace purslet
