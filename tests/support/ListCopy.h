#pragma once

#include <span>
#include <vector>

namespace purslet::testing {

// A copy of a list the store hands out as a view, to compare or to keep across changes.
template <class T> [[nodiscard]] std::vector<T> copyOf(std::span<const T> list) {
    return {list.begin(), list.end()};
}

} // namespace purslet::testing
