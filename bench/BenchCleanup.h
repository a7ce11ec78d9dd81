#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace purslet::bench {

// Work to do once every benchmark has run, while the Qt application and the libraries'
// process-wide state still exist (a static's destructor would run after them).
inline std::vector<std::function<void()>>& cleanups() {
    static std::vector<std::function<void()>> tasks;
    return tasks;
}

inline void atBenchmarksEnd(std::function<void()> task) {
    cleanups().push_back(std::move(task));
}

inline void runCleanups() {
    for (auto it = cleanups().rbegin(); it != cleanups().rend(); ++it)
        (*it)();
    cleanups().clear();
}

} // namespace purslet::bench
