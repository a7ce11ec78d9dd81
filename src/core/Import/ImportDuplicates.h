#pragma once

#include "Models/Category.h"
#include "Support/LargeBlockAllocator.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace purslet {

// The note as duplicates compare it: trimmed and case-folded (ASCII without a table lookup).
[[nodiscard]] std::string duplicateNoteKey(std::string_view note);

// Stored expenses counted one by one, so a file with two equal rows against one stored copy marks
// only one of them. Two expenses are equal for the import on the same local day, cents and
// category with the same note after trimming and case folding (duplicateNoteKey). Notes are
// folded only where a row and a stored expense agree on all the rest, which is rare: a row on
// another day, amount or category never has its note read.
class DuplicateIndex {
  public:
    // Only stored expenses on one of these (day, cents) pairs are counted, which keeps the
    // folding of notes to the few that can match.
    void expect(std::int64_t day, std::int64_t cents);
    [[nodiscard]] bool expected(std::int64_t day, std::int64_t cents) const;
    void reserve(std::size_t rows) {
        m_expected.reserve(rows);
        m_expectedDays.reserve(rows);
    }
    // A stored expense; its note is read (and folded) only when a row matches it otherwise, so the
    // text it views must outlive the index.
    void addStored(std::int64_t day, std::int64_t cents, PersistentID category, std::string_view note);
    // False when no stored expense counted by addStored is on this (day, cents) pair (true may
    // be a false alarm): rows on another pair need no note folded to know they are new.
    [[nodiscard]] bool storedOn(std::int64_t day, std::int64_t cents) const;
    // True, using up one stored copy, when a stored expense equals this row; `rowNote()` gives
    // the row's note and is called only when a stored expense matches the rest.
    template <class RowNote>
    [[nodiscard]] bool takeMatch(std::int64_t day, std::int64_t cents, PersistentID category, RowNote&& rowNote) {
        const auto found = m_stored.find({day, cents, category});
        if (found == m_stored.end())
            return false;
        return takeNoteMatch(found->second, duplicateNoteKey(rowNote()));
    }

  private:
    struct Triple {
        std::int64_t day = 0;
        std::int64_t cents = 0;
        PersistentID category = 0;
        bool operator==(const Triple&) const = default;
    };
    struct TripleHash {
        std::size_t operator()(const Triple& key) const noexcept;
    };
    // One stored expense on a triple, chained to the next one on the same triple.
    struct StoredNote {
        std::string_view note;
        std::string folded;
        std::uint32_t next = UINT32_MAX;
        bool isFolded = false;
        bool taken = false;
    };
    [[nodiscard]] bool takeNoteMatch(std::uint32_t first, const std::string& rowKey);

    // The expected pairs as bits of a filter sized to them: a pair may test expected without
    // being so (then only its note is folded for nothing), never the other way round. Built at
    // the first question, after the rows have said what they expect. The filter is cut into one
    // part per day, each sized to that day's pairs: the stored expenses are asked about in date
    // order, so a run of them reads one small part instead of a random word of a filter of
    // megabytes (a cache miss each at a million rows). Days spread far wider than the rows
    // share one filter instead.
    void buildFilter() const;
    // A key or filter word per expense row: large blocks at a million rows.
    using Words = std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>>;
    // The number of filter bits for `keys` pairs (about 32 each, a power of two) as the shift
    // that maps a hash to one of them.
    static int filterShift(std::size_t keys);
    // Sets one bit per key in a filter of about 32 bits per key.
    static void fillFilter(const Words& keys, Words& filter, int& shift);
    // Where one day's part of the filter starts, and its shift (64: the day has no pairs).
    struct DayPart {
        std::uint32_t word = 0;
        std::uint32_t shift = 64;
    };
    Words m_expected;
    std::vector<std::int64_t, LargeBlockAllocator<std::int64_t>> m_expectedDays;
    mutable Words m_filter;
    mutable int m_filterShift = 64;
    mutable bool m_filterBuilt = false;
    mutable std::vector<DayPart> m_dayParts; // by day from m_firstDay; empty: one filter
    mutable std::int64_t m_firstDay = 0;
    std::unordered_map<Triple, std::uint32_t, TripleHash> m_stored; // the first of its chain
    std::vector<StoredNote> m_notes;
    // The (day, cents) pairs of the stored expenses counted, and a filter of them like the one
    // of the expected pairs, built at the first question.
    Words m_storedPairs;
    mutable Words m_storedFilter;
    mutable int m_storedFilterShift = 64;
    mutable bool m_storedFilterBuilt = false;
};

} // namespace purslet
