/*
 * Finds rows of an import that repeat stored expenses, doing the cheap tests before the costly
 * one. Hashed (day, cents) pairs go into bit filters that can wrongly say yes but never no. The
 * pairs given to expect() answer expected(), and those of addStored() answer storedOn(). Notes are
 * compared last, along a chain of stored expenses sharing day, cents and category. Each filter is
 * built at the first question and again after a later addition, so adding everything before asking
 * saves rebuilding.
 */
#include "Import/ImportDuplicates.h"

#include "Support/TextTrimming.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <functional>

namespace purslet {

namespace {

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    a ^= b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2);
    return a;
}

// The day is multiplied first so that neighbouring days differ in their high bits too. Pairs that
// collide here only cause false alarms in the filters.
std::uint64_t pairKey(std::int64_t day, std::int64_t cents) {
    return mix(static_cast<std::uint64_t>(day) * 0xFF51AFD7ED558CCDull, static_cast<std::uint64_t>(cents));
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::string duplicateNoteKey(std::string_view note) {
    // An empty note counts as ASCII and gives an empty key. " Lunch " becomes "lunch".
    const bool ascii = std::all_of(note.begin(), note.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        while (!note.empty() && isAsciiSpace(note.front()))
            note.remove_prefix(1);
        while (!note.empty() && isAsciiSpace(note.back()))
            note.remove_suffix(1);
        std::string out(note);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return out;
    }
    const std::string trimmed = trimmedWhitespaceAndNewlines(note);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(trimmed);
    text.foldCase();
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::size_t DuplicateIndex::TripleHash::operator()(const Triple& key) const noexcept {
    return static_cast<std::size_t>(mix(pairKey(key.day, key.cents), static_cast<std::uint64_t>(key.category)));
}

void DuplicateIndex::expect(std::int64_t day, std::int64_t cents) {
    // The two vectors run in parallel: entry i of each belongs to the same pair, which
    // buildFilter() relies on. Repeated pairs are kept and only enlarge the filter.
    m_expected.push_back(pairKey(day, cents));
    m_expectedDays.push_back(day);
    m_filterBuilt = false;
}

int DuplicateIndex::filterShift(std::size_t keys) {
    // About 32 bits per pair: one in thirty unexpected pairs passes.
    std::size_t bits = 64;
    // bits stays equal to 2^(64 - shift). For 1000 keys, 32000 bits are wanted, so the loop stops
    // at 32768 with shift 49.
    int shift = 58;
    while (bits < keys * 32 && shift > 10) {
        bits *= 2;
        --shift;
    }
    return shift;
}

void DuplicateIndex::fillFilter(const Words& keys, Words& filter, int& shift) {
    shift = filterShift(keys.size());
    filter.assign((std::size_t(1) << (64 - shift)) / 64, 0);
    for (const std::uint64_t key : keys) {
        // The shift keeps the top bits of the product as the slot. Slot 130 is bit 2 of word 2.
        // The lookups must use the same multiplier and shift, or they would miss pairs that were
        // added.
        const std::uint64_t slot = (key * 0x9E3779B97F4A7C15ull) >> shift;
        filter[slot >> 6] |= std::uint64_t(1) << (slot & 63);
    }
}

void DuplicateIndex::buildFilter() const {
    m_filterBuilt = true;
    m_dayParts.clear();
    const auto [first, last] = std::minmax_element(m_expectedDays.begin(), m_expectedDays.end());
    // Parts by day while the days are about as many as the rows (a file of years of rows has
    // a few thousand); a file of days far apart takes one filter rather than a table of them.
    if (first == m_expectedDays.end() || static_cast<std::uint64_t>(*last - *first) > m_expected.size() * 4 + 4096) {
        fillFilter(m_expected, m_filter, m_filterShift);
        return;
    }
    m_firstDay = *first;
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(*last - *first) + 1, 0);
    for (const std::int64_t day : m_expectedDays)
        ++counts[static_cast<std::size_t>(day - m_firstDay)];
    m_dayParts.resize(counts.size());
    std::size_t words = 0;
    for (std::size_t d = 0; d < counts.size(); ++d) {
        // A day without pairs keeps the default shift of 64 and takes no words.
        if (counts[d] == 0)
            continue;
        const int shift = filterShift(counts[d]);
        m_dayParts[d] = {static_cast<std::uint32_t>(words), static_cast<std::uint32_t>(shift)};
        words += (std::size_t(1) << (64 - shift)) / 64;
    }
    m_filter.assign(words, 0);
    for (std::size_t i = 0; i < m_expected.size(); ++i) {
        const DayPart part = m_dayParts[static_cast<std::size_t>(m_expectedDays[i] - m_firstDay)];
        const std::uint64_t slot = (m_expected[i] * 0x9E3779B97F4A7C15ull) >> part.shift;
        m_filter[part.word + (slot >> 6)] |= std::uint64_t(1) << (slot & 63);
    }
}

bool DuplicateIndex::expected(std::int64_t day, std::int64_t cents) const {
    if (!m_filterBuilt)
        buildFilter();
    const std::uint64_t key = pairKey(day, cents) * 0x9E3779B97F4A7C15ull;
    if (m_dayParts.empty()) {
        const std::uint64_t slot = key >> m_filterShift;
        return (m_filter[slot >> 6] >> (slot & 63)) & 1;
    }
    // Unsigned: the distance of a day however far off is well defined.
    const std::uint64_t index = static_cast<std::uint64_t>(day) - static_cast<std::uint64_t>(m_firstDay);
    if (day < m_firstDay || index >= m_dayParts.size())
        return false;
    const DayPart part = m_dayParts[static_cast<std::size_t>(index)];
    // This must come before the shift below, since shifting a 64-bit value by 64 is undefined.
    if (part.shift >= 64)
        return false;
    const std::uint64_t slot = key >> part.shift;
    return (m_filter[part.word + (slot >> 6)] >> (slot & 63)) & 1;
}

void DuplicateIndex::addStored(std::int64_t day, std::int64_t cents, PersistentID category, std::string_view note) {
    m_storedPairs.push_back(pairKey(day, cents));
    m_storedFilterBuilt = false;
    const auto index = static_cast<std::uint32_t>(m_notes.size());
    StoredNote stored;
    stored.note = note;
    const auto [slot, inserted] = m_stored.try_emplace({day, cents, category}, index);
    // The new note becomes the head of its chain and points to the former head, so chains run from
    // the newest expense to the oldest.
    if (!inserted) {
        stored.next = slot->second;
        slot->second = index;
    }
    m_notes.push_back(std::move(stored));
}

bool DuplicateIndex::storedOn(std::int64_t day, std::int64_t cents) const {
    if (m_storedPairs.empty())
        return false;
    if (!m_storedFilterBuilt) {
        fillFilter(m_storedPairs, m_storedFilter, m_storedFilterShift);
        m_storedFilterBuilt = true;
    }
    const std::uint64_t slot = (pairKey(day, cents) * 0x9E3779B97F4A7C15ull) >> m_storedFilterShift;
    return (m_storedFilter[slot >> 6] >> (slot & 63)) & 1;
}

bool DuplicateIndex::takeNoteMatch(std::uint32_t first, const std::string& rowKey) {
    for (std::uint32_t i = first; i != UINT32_MAX; i = m_notes[i].next) {
        StoredNote& stored = m_notes[i];
        // A taken copy is passed over, so of two equal rows against one stored expense the second
        // finds nothing.
        if (stored.taken)
            continue;
        // The folded note is kept, so later rows on the same triple don't fold it again.
        if (!stored.isFolded) {
            stored.folded = duplicateNoteKey(stored.note);
            stored.isFolded = true;
        }
        if (stored.folded == rowKey) {
            stored.taken = true;
            return true;
        }
    }
    return false;
}

} // namespace purslet
