#include "Search/SearchWorker.h"

namespace purslet {

SearchWorker::SearchWorker(Delivery deliver)
    : m_deliver(std::move(deliver)), m_thread([this](std::stop_token stop) { run(stop); }) {}

SearchWorker::~SearchWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_buildStop.request_stop();
        m_queries.cancel();
    }
    m_thread.request_stop();
    // The jthread's own destructor joins: it runs before the members the thread uses go.
}

void SearchWorker::reset(SearchSnapshot snapshot) {
    {
        std::lock_guard lock(m_mutex);
        m_buildStop.request_stop();
        m_buildStop = std::stop_source();
        m_snapshot = std::move(snapshot);
        m_deltas.clear();
    }
    m_wake.notify_all();
}

void SearchWorker::apply(SearchDelta delta) {
    {
        std::lock_guard lock(m_mutex);
        m_deltas.push_back(std::move(delta));
    }
    m_wake.notify_all();
}

std::uint64_t SearchWorker::search(std::string query) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_lastTicket;
        m_query.emplace(ticket, std::move(query));
        m_queryStop = m_queries.begin();
    }
    m_wake.notify_all();
    return ticket;
}

void SearchWorker::cancelSearch() {
    {
        std::lock_guard lock(m_mutex);
        m_query.reset();
        m_queries.cancel();
    }
    // A delivery that began before the stop ends before this returns; later ones see the stop.
    const std::lock_guard delivering(m_delivering);
}

void SearchWorker::run(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // Work in the order that keeps results current: a new index, then the changes since it,
        // then the newest query.
        m_wake.wait(lock, stop, [&] { return m_snapshot || !m_deltas.empty() || (m_query && m_index); });
        if (stop.stop_requested())
            return;
        if (m_snapshot) {
            SearchSnapshot snapshot = std::move(*m_snapshot);
            m_snapshot.reset();
            const std::stop_token buildStop = m_buildStop.get_token();
            lock.unlock();
            auto built = SearchIndex::build(snapshot, buildStop);
            lock.lock();
            // A newer snapshot arrived meanwhile: this index is already out of date.
            if (!m_snapshot)
                m_index = std::move(built);
            continue;
        }
        if (!m_deltas.empty()) {
            std::vector<SearchDelta> deltas = std::move(m_deltas);
            m_deltas.clear();
            auto index = m_index;
            lock.unlock();
            for (const SearchDelta& delta : deltas) {
                if (!index)
                    break; // no index to change: the next snapshot brings everything
                index = index->applying(delta);
            }
            lock.lock();
            if (!m_snapshot)
                m_index = std::move(index);
            continue;
        }
        auto [ticket, query] = std::move(*m_query);
        m_query.reset();
        const auto index = m_index;
        const std::stop_token queryStop = m_queryStop;
        lock.unlock();
        auto results = index->search(query, queryStop);
        if (results) {
            const std::lock_guard delivering(m_delivering);
            if (!queryStop.stop_requested())
                m_deliver(ticket, std::move(*results));
        }
        lock.lock();
    }
}

} // namespace purslet
