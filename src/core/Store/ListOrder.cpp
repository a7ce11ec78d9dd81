#include "Store/ListOrder.h"

#include <algorithm>
#include <vector>

namespace purslet {

void putInListOrder(std::span<ExpenseRef> records, std::span<PersistentID> alongside) {
    const bool both = !alongside.empty();
    if (records.size() < 2)
        return;
    struct Key {
        double date;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        keys.push_back({dateKey(records[i]->date()), i});
    const auto before = [](const Key& a, const Key& b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.index < b.index;
    };
    if (std::is_sorted(keys.begin(), keys.end(), before))
        return;

    const bool rising = !(keys.front().date > keys.back().date);
    const auto follows = [&](const Key& previous, const Key& key) {
        return rising ? before(key, previous) : before(previous, key);
    };
    // The run is kept in place at the front of `keys`: it never grows faster than the reading.
    std::vector<Key> others;
    std::size_t runEnd = 0;
    constexpr std::size_t kAhead = 4; // entries dated ahead, in a row, that may not block the run
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key key = keys[i];
        std::size_t blocking = 0;
        while (blocking < runEnd && blocking <= kAhead && !follows(keys[runEnd - 1 - blocking], key))
            ++blocking;
        if (blocking == 0) {
            keys[runEnd++] = key;
        } else if (blocking <= kAhead) {
            // The last few were out of place (dated ahead), not this one.
            const auto last = keys.begin() + static_cast<std::ptrdiff_t>(runEnd);
            others.insert(others.end(), last - static_cast<std::ptrdiff_t>(blocking), last);
            runEnd -= blocking;
            keys[runEnd++] = key;
        } else {
            others.push_back(key);
        }
    }
    const auto runLast = keys.begin() + static_cast<std::ptrdiff_t>(runEnd);
    if (others.size() > keys.size() / 4) {
        // Not entered in date order (an entry dated far ahead blocks the run, or an import):
        // sort them all.
        std::copy(others.begin(), others.end(), runLast);
        std::sort(keys.begin(), keys.end(), before);
    } else {
        if (rising)
            std::reverse(keys.begin(), runLast);
        std::sort(others.begin(), others.end(), before);
        std::copy(others.begin(), others.end(), runLast);
        std::inplace_merge(keys.begin(), runLast, keys.end(), before);
    }

    // Position p takes the record at keys[p].index: follow each cycle of that permutation,
    // marking the positions done.
    constexpr std::size_t kPlaced = std::numeric_limits<std::size_t>::max();
    for (std::size_t start = 0; start < keys.size(); ++start) {
        if (keys[start].index == kPlaced)
            continue;
        if (keys[start].index == start) {
            keys[start].index = kPlaced;
            continue;
        }
        ExpenseRef held = std::move(records[start]);
        const PersistentID heldAlong = both ? alongside[start] : 0;
        std::size_t at = start;
        while (true) {
            const std::size_t from = keys[at].index;
            keys[at].index = kPlaced;
            if (from == start) {
                records[at] = std::move(held);
                if (both)
                    alongside[at] = heldAlong;
                break;
            }
            records[at] = std::move(records[from]);
            if (both)
                alongside[at] = alongside[from];
            at = from;
        }
    }
}

} // namespace purslet
