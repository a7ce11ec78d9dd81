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

// What makes two expenses equal for the import: the local day, the cents, the category and the
// note after trimming and case folding.
struct DuplicateKey {
    std::int64_t day = 0; // days since 1970 of the local calendar day
    std::int64_t cents = 0;
    PersistentID category = 0; // 0: none
    std::string note;          // duplicateNoteKey
    bool operator==(const DuplicateKey&) const = default;
};

struct DuplicateKeyHash {
    std::size_t operator()(const DuplicateKey& key) const noexcept;
};

// Stored expenses counted by key, so a file with two equal rows against one stored copy marks
// only one of them.
class DuplicateIndex {
  public:
    // Only stored expenses on one of these (day, cents) pairs are counted, which keeps the
    // folding of notes to the few that can match.
    void expect(std::int64_t day, std::int64_t cents);
    [[nodiscard]] bool expected(std::int64_t day, std::int64_t cents) const;
    void reserve(std::size_t rows) { m_expected.reserve(rows); }
    void addStored(DuplicateKey key);
    // False when no stored expense counted by addStored is on this (day, cents) pair (true may
    // be a false alarm): rows on another pair need no note folded to know they are new.
    [[nodiscard]] bool storedOn(std::int64_t day, std::int64_t cents) const;
    // True, using up one stored copy, when a stored expense equals this row.
    [[nodiscard]] bool takeMatch(const DuplicateKey& key);

  private:
    // The expected pairs as bits of a filter sized to them: a pair may test expected without
    // being so (then only its note is folded for nothing), never the other way round. Built at
    // the first question, after the rows have said what they expect.
    void buildFilter() const;
    // A key or filter word per expense row: large blocks at a million rows.
    using Words = std::vector<std::uint64_t, LargeBlockAllocator<std::uint64_t>>;
    // Sets one bit per key in a filter of about 32 bits per key.
    static void fillFilter(const Words& keys, Words& filter, int& shift);
    Words m_expected;
    mutable Words m_filter;
    mutable int m_filterShift = 64;
    mutable bool m_filterBuilt = false;
    std::unordered_map<DuplicateKey, std::size_t, DuplicateKeyHash> m_stored;
    // The (day, cents) pairs of the stored expenses counted, and a filter of them like the one
    // of the expected pairs, built at the first question.
    Words m_storedPairs;
    mutable Words m_storedFilter;
    mutable int m_storedFilterShift = 64;
    mutable bool m_storedFilterBuilt = false;
};

} // namespace purslet
