#include "Store/LoadMerge.h"

#include "Store/ListOrder.h"
#include "Store/ModelContext.h"

#include <algorithm>

namespace purslet {

LoadMerge::~LoadMerge() = default;

void LoadMerge::begin(std::unique_ptr<BackgroundLoad> loader, const LoadWindow& window, std::size_t unloaded,
                      std::vector<std::pair<PersistentID, std::size_t>> windowCounts) {
    m_loader = std::move(loader);
    m_window = window;
    m_unloaded = unloaded;
    m_windowCounts = std::move(windowCounts);
}

bool LoadMerge::isLoaded(Date from, Date to) const {
    if (isFullyLoaded())
        return true;
    return m_window && dateKey(m_window->from) <= dateKey(from) && dateKey(to) <= dateKey(m_window->to);
}

bool LoadMerge::hasRowsToMerge() const {
    return m_hasPart || (m_loader && m_loader->isReady());
}

void LoadMerge::start(std::function<void()> ready) {
    if (!m_loader) {
        if (ready && !isFullyLoaded())
            ready(); // the rows are here already: merge them
        return;
    }
    m_loader->setWakeup(std::move(ready));
    m_loader->start();
}

void LoadMerge::fail(const StoreError& error) {
    m_error = error;
    m_loader.reset();
    {
        const BackgroundLoad::Part dropped = std::move(m_part);
    }
    m_hasPart = false;
    // Nothing more comes: the counts say what the lists hold.
    m_unloaded = 0;
    m_context.clearUnloadedCounts();
    m_window.reset();
    // Lists waiting for the rest are as complete as they will be.
    m_context.m_pending.loaded = true;
}

void LoadMerge::takePart() {
    BackgroundLoad::Part part;
    try {
        part = m_loader->take();
    } catch (const StoreError& error) {
        fail(error);
        return;
    }
    if (part.last)
        m_loader.reset();
    if (!part.counts.empty()) {
        // Stored rows per category at open, less those read then; the rest arrive with the rows.
        m_context.noteStoredCounts(part.counts, m_windowCounts);
        std::vector<std::pair<PersistentID, std::size_t>>().swap(m_windowCounts);
        m_context.m_pending.loaded = true;
    }
    m_part = std::move(part);
    m_hasPart = true;
    if (m_part.records.empty())
        finishPart();
}

// The part's records come in list order: one merge from the back moves only the records listed
// after the first of them. Nothing is allocated per record: the list has room for the whole store.
void LoadMerge::mergePart() {
    std::vector<ExpenseRef>& incoming = m_part.records;
    const auto categories = m_context.storedCategoriesById();
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        m_context.adoptStored(*incoming[i], m_part.categories[i], categories);
        if (!incoming[i]->amountCents()) // a damaged amount the worker found no cents for
            m_context.m_withoutCents.push_back(incoming[i]);
    }
    m_unloaded -= std::min(m_unloaded, incoming.size());

    // Parts come oldest last, so a record mostly goes after every listed one; the listed records
    // it goes before (the first read window, for older records) are found by binary search and
    // moved as a block, without reading them.
    ExpenseList& list = m_context.m_expenses;
    const ExpenseBefore before;
    std::size_t listed = list.size();
    std::size_t taken = incoming.size();
    list.resize(listed + taken);
    std::size_t write = listed + taken;
    while (taken > 0) {
        const ExpenseRef& next = incoming[taken - 1];
        if (listed > 0 && before(next, list[listed - 1])) {
            const auto first = list.begin();
            const std::size_t after =
                static_cast<std::size_t>(std::upper_bound(first, first + listed, next, before) - first);
            std::move_backward(first + after, first + listed, first + write);
            write -= listed - after;
            listed = after;
        }
        list[--write] = std::move(incoming[--taken]);
    }
    m_context.m_pending.loaded = true;
    finishPart();
}

void LoadMerge::finishPart() {
    if (m_window && m_part.near)
        m_window->from = m_window->nearFrom;
    if (m_part.last)
        m_context.fillStoredCents(m_part.filledFirst);
    {
        // Its buffers go with it (a moved-from vector keeps no capacity).
        const BackgroundLoad::Part merged = std::move(m_part);
    }
    m_hasPart = false;
    if (!m_loader) {
        m_unloaded = 0;
        m_window.reset();
    }
    m_context.m_pending.loaded = true;
}

void LoadMerge::complete() {
    while (true) {
        if (m_hasPart)
            mergePart();
        if (!m_loader)
            break;
        takePart();
    }
}

bool LoadMerge::mergeFor(std::chrono::microseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    do {
        if (!m_hasPart) {
            if (!m_loader || !m_loader->isReady())
                break;
            takePart();
        }
        if (m_hasPart)
            mergePart();
    } while (std::chrono::steady_clock::now() < deadline);
    return isFullyLoaded();
}

} // namespace purslet
