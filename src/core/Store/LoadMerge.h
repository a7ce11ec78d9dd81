#pragma once

#include "Models/Category.h"
#include "Store/BackgroundLoad.h"
#include "Store/StoreError.h"
#include "Support/Date.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace purslet {

class ModelContext;

// The dates a launch reads before its first frame (from <= date < to), and the earlier ones it
// reads first after it (nearFrom <= date < from).
struct LoadWindow {
    Date from;
    Date to;
    Date nearFrom;
};

// The background load of a context opened with a LoadWindow: what is still to come, and the
// merge of what the worker (BackgroundLoad) has read into the context's lists, a part at a time,
// on the context's thread. Each merge is told to the context's observers as `loaded`; the
// context's own bookkeeping of the records merged is the context's (ModelContext::adoptStored).
class LoadMerge {
  public:
    explicit LoadMerge(ModelContext& context) : m_context(context) {}
    ~LoadMerge();
    LoadMerge(const LoadMerge&) = delete;
    LoadMerge& operator=(const LoadMerge&) = delete;

    // At open: the window is in the lists, `unloaded` stored expenses are still to come, read by
    // `loader`; `windowCounts` are the expenses per category read so far (by id).
    void begin(std::unique_ptr<BackgroundLoad> loader, const LoadWindow& window, std::size_t unloaded,
               std::vector<std::pair<PersistentID, std::size_t>> windowCounts);

    [[nodiscard]] bool isFullyLoaded() const { return !m_loader && !m_hasPart; }
    [[nodiscard]] bool isLoaded(Date from, Date to) const;
    // Stored expenses not in the lists yet.
    [[nodiscard]] std::size_t unloaded() const { return m_unloaded; }
    [[nodiscard]] bool hasRowsToMerge() const;
    [[nodiscard]] const std::optional<StoreError>& error() const { return m_error; }

    // See ModelContext: startBackgroundLoad, mergeLoaded, finishLoading.
    void start(std::function<void()> ready);
    bool mergeFor(std::chrono::microseconds budget);
    // Waits for the rest and merges all of it (observers are told by the caller).
    void complete();
    // Returns once the store may be written without the rows still to come changing with it.
    void awaitSnapshots() {
        if (m_loader)
            m_loader->awaitSnapshots();
    }

  private:
    void takePart();
    void mergePart();
    void finishPart();
    void fail(const StoreError& error);

    ModelContext& m_context;
    std::unique_ptr<BackgroundLoad> m_loader;
    BackgroundLoad::Part m_part; // taken, not merged yet
    bool m_hasPart = false;
    std::size_t m_unloaded = 0;
    std::optional<LoadWindow> m_window; // [from, to) is in the lists
    std::vector<std::pair<PersistentID, std::size_t>> m_windowCounts;
    std::optional<StoreError> m_error;
};

} // namespace purslet
