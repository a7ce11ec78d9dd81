/*
 * Keeps column mappings by the header key of the file they were used for, and converts them to and
 * from JSON text. Reading drops an entry it cannot use and goes on with the rest, so one bad entry
 * does not cost the others. The list runs from the most recently remembered to the oldest, an
 * order that both the text and the trimming to capacity rely on.
 */
#include "Import/RememberedMappings.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace purslet {

namespace {

using Json = nlohmann::json;

// Columns are stored as numbers, -1 for a role no column has.
constexpr int kNone = -1;
constexpr int kLargestColumn = 10'000;

Json column(const std::optional<int>& c) { return c ? *c : kNone; }

// False means the value is present but unusable, which makes readMapping reject the whole mapping.
// A missing name or -1 leaves the column unset and succeeds: 3 gives column 3, while 10001 or the
// string "3" fails.
bool readColumn(const Json& object, const char* name, std::optional<int>& into) {
    const auto found = object.find(name);
    if (found == object.end())
        return true;
    if (!found->is_number_integer())
        return false;
    const auto value = found->get<std::int64_t>();
    if (value == kNone)
        return true;
    if (value < 0 || value > kLargestColumn)
        return false;
    into = static_cast<int>(value);
    return true;
}

std::string_view kindName(ColumnMapping::AmountKind kind) {
    switch (kind) {
    case ColumnMapping::AmountKind::single:
        return "single";
    case ColumnMapping::AmountKind::debitCredit:
        return "debitCredit";
    case ColumnMapping::AmountKind::withIndicator:
        return "withIndicator";
    }
    return "single";
}

// Compares against kindName so that both directions share one spelling. A new kind has to be added
// to this list as well as to the switch, or its saved mappings will not be read back.
std::optional<ColumnMapping::AmountKind> kindNamed(std::string_view name) {
    for (const auto kind : {ColumnMapping::AmountKind::single, ColumnMapping::AmountKind::debitCredit,
                            ColumnMapping::AmountKind::withIndicator})
        if (kindName(kind) == name)
            return kind;
    return std::nullopt;
}

// Columns and the note may be absent, but a known amountKind is required. A malformed column or
// note rejects the mapping, whereas a subcategoryAfterColon that is not a boolean is ignored and
// the default stays.
std::optional<ColumnMapping> readMapping(const Json& object) {
    if (!object.is_object())
        return std::nullopt;
    ColumnMapping m;
    if (!readColumn(object, "date", m.date) || !readColumn(object, "amount", m.amount) ||
        !readColumn(object, "debit", m.debit) || !readColumn(object, "credit", m.credit) ||
        !readColumn(object, "indicator", m.indicator) || !readColumn(object, "category", m.category) ||
        !readColumn(object, "currency", m.currency))
        return std::nullopt;
    const auto kind = object.find("amountKind");
    if (kind == object.end() || !kind->is_string())
        return std::nullopt;
    const auto named = kindNamed(kind->get<std::string>());
    if (!named)
        return std::nullopt;
    m.amountKind = *named;
    if (const auto note = object.find("note"); note != object.end()) {
        if (!note->is_array())
            return std::nullopt;
        for (const auto& n : *note) {
            if (!n.is_number_integer() || n.get<std::int64_t>() < 0 || n.get<std::int64_t>() > kLargestColumn)
                return std::nullopt;
            m.note.push_back(static_cast<int>(n.get<std::int64_t>()));
        }
    }
    if (const auto sub = object.find("subcategoryAfterColon"); sub != object.end() && sub->is_boolean())
        m.subcategoryAfterColon = sub->get<bool>();
    return m;
}

} // namespace

RememberedMappings RememberedMappings::parse(std::string_view text) {
    RememberedMappings result;
    // With exceptions turned off, malformed text gives a discarded value, which is not an array,
    // so the result is an empty list.
    const Json root = Json::parse(text, nullptr, false);
    if (!root.is_array())
        return result;
    for (const auto& item : root) {
        // Counts accepted entries only, so skipped items take no room from later good ones.
        if (result.m_entries.size() >= capacity)
            break;
        if (!item.is_object())
            continue;
        const auto header = item.find("header");
        const auto mapping = item.find("mapping");
        if (header == item.end() || !header->is_string() || mapping == item.end())
            continue;
        auto read = readMapping(*mapping);
        if (!read)
            continue;
        std::string key = header->get<std::string>();
        // The first entry for a header wins, which is the more recent one in the order text()
        // writes.
        if (std::any_of(result.m_entries.begin(), result.m_entries.end(),
                        [&key](const Entry& e) { return e.headerKey == key; }))
            continue;
        result.m_entries.push_back({std::move(key), std::move(*read)});
    }
    return result;
}

std::string RememberedMappings::text() const {
    Json root = Json::array();
    for (const auto& e : m_entries) {
        const ColumnMapping& m = e.mapping;
        // These names must match the ones readMapping looks up; a column renamed only here would
        // silently come back unset.
        Json mapping = {{"date", column(m.date)},
                        {"amountKind", std::string(kindName(m.amountKind))},
                        {"amount", column(m.amount)},
                        {"debit", column(m.debit)},
                        {"credit", column(m.credit)},
                        {"indicator", column(m.indicator)},
                        {"category", column(m.category)},
                        {"currency", column(m.currency)},
                        {"note", m.note},
                        {"subcategoryAfterColon", m.subcategoryAfterColon}};
        root.push_back({{"header", e.headerKey}, {"mapping", std::move(mapping)}});
    }
    // Header names from a file need not be valid UTF-8: they are written with replacements
    // rather than failing the whole setting.
    return root.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A remembered mapping is returned only if it is complete for this file's number of columns.
// Otherwise the search ends with nothing, as no second entry can have the same key.
std::optional<ColumnMapping> RememberedMappings::find(std::string_view headerKey, int columns) const {
    for (const auto& e : m_entries)
        if (e.headerKey == headerKey)
            return e.mapping.complete(columns) ? std::optional<ColumnMapping>(e.mapping) : std::nullopt;
    return std::nullopt;
}

void RememberedMappings::remember(std::string headerKey, const ColumnMapping& mapping) {
    // A header of thousands of columns is not worth a share of the settings file.
    if (headerKey.size() > maxHeaderKeySize)
        return;
    // Removing the old entry before inserting at the front keeps keys unique and moves a reused
    // header forward: with A, B, C stored, remembering C gives C, A, B.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&headerKey](const Entry& e) { return e.headerKey == headerKey; }),
                    m_entries.end());
    m_entries.insert(m_entries.begin(), {std::move(headerKey), mapping});
    // Cuts from the back, so the entry remembered longest ago is the one dropped.
    if (m_entries.size() > capacity)
        m_entries.resize(capacity);
}

} // namespace purslet
