#pragma once

#include "Import/ColumnMapping.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace purslet {

// The column mappings the user chose for files of other layouts, by the header they had, so a
// file with the same header is offered the same mapping next time. A plain value: read from its
// text form on the interface thread, looked up on a worker.
//
// They live with the settings rather than in the store: they describe the files a user gets, not
// the records, so they stay out of backups and exports and survive a restore or delete-all.
class RememberedMappings {
  public:
    // The most headers kept; the one used longest ago goes first.
    static constexpr std::size_t capacity = 20;
    // Longer headers are not remembered.
    static constexpr std::size_t maxHeaderKeySize = 4096;

    // The mappings held by `text` (as text() writes it); anything unreadable is left out, so a
    // damaged setting only forgets mappings.
    [[nodiscard]] static RememberedMappings parse(std::string_view text);
    [[nodiscard]] std::string text() const;

    // The mapping remembered for this header, when it still fits a row of `columns` fields.
    [[nodiscard]] std::optional<ColumnMapping> find(std::string_view headerKey, int columns) const;
    // Remembers (or refreshes) the mapping of a header, most recent first.
    void remember(std::string headerKey, const ColumnMapping& mapping);

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }

  private:
    struct Entry {
        std::string headerKey;
        ColumnMapping mapping;
    };
    std::vector<Entry> m_entries; // most recent first
};

// The settings key the remembered mappings are kept under.
inline constexpr std::string_view rememberedMappingsKey = "importColumnMappings";

} // namespace purslet
