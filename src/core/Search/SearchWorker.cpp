#include "Search/SearchWorker.h"

namespace purslet {

SearchWorker::SearchWorker(Delivery deliver, SliceFolded sliceFolded)
    : m_deliver(std::move(deliver)), m_sliceFolded(std::move(sliceFolded)), m_thread([this](std::stop_token stop) { run(stop); }) {}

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
        m_slices.clear();
        m_building = !snapshot.complete;
        m_slices.push_back(std::move(snapshot));
        m_newBuild = true;
        ++m_generation;
        m_deltas.clear();
    }
    m_wake.notify_all();
}

void SearchWorker::extend(SearchSnapshot slice) {
    {
        std::lock_guard lock(m_mutex);
        if (slice.complete)
            m_building = false;
        m_slices.push_back(std::move(slice));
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

std::size_t SearchWorker::slicesWaiting() {
    std::lock_guard lock(m_mutex);
    return m_slices.size();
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
        m_wake.wait(lock, stop, [&] {
            return !m_slices.empty() || (!m_building && !m_deltas.empty()) || (m_query && m_index);
        });
        if (stop.stop_requested())
            return;
        if (!m_slices.empty()) {
            SearchSnapshot slice = std::move(m_slices.front());
            m_slices.pop_front();
            if (m_newBuild) {
                m_builder.emplace(slice.languageCode);
                m_newBuild = false;
            }
            const std::uint64_t generation = m_generation;
            const std::stop_token buildStop = m_buildStop.get_token();
            lock.unlock();
            const bool last = slice.complete;
            const bool folded = m_builder && m_builder->add(slice, buildStop);
            std::shared_ptr<const SearchIndex> built;
            if (folded && last)
                built = m_builder->finish(slice.categories);
            // Freed before the lock is taken again: nothing needs to wait on that.
            { const SearchSnapshot gone = std::move(slice); }
            if (m_sliceFolded)
                m_sliceFolded();
            lock.lock();
            // A newer capture began meanwhile: this build is already out of date.
            if (generation != m_generation)
                continue;
            if (built)
                m_index = std::move(built);
            if (!folded || last)
                m_builder.reset();
            continue;
        }
        if (!m_deltas.empty()) {
            std::vector<SearchDelta> deltas = std::move(m_deltas);
            m_deltas.clear();
            auto index = m_index;
            const std::uint64_t generation = m_generation;
            lock.unlock();
            for (const SearchDelta& delta : deltas) {
                if (!index)
                    break; // no index to change: the next snapshot brings everything
                index = index->applying(delta);
            }
            lock.lock();
            if (generation == m_generation)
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
