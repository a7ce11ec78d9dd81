#pragma once

#include "Models/Category.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace purslet {

// A stored category as the import compares it (a plain value: no record is touched off the
// interface thread).
struct ImportCategoryInfo {
    PersistentID id = 0;
    std::string name;
    std::optional<std::string> localizationKey;
    std::string displayName; // Category::displayName in the interface language
};

// Where the rows of one source category go.
// Every staged row holds one, so it is laid out to take 16 bytes.
struct CategoryTarget {
    enum class Kind : std::uint8_t { none, existing, created };
    PersistentID existing = 0;  // Kind::existing
    std::uint32_t created = 0;  // Kind::created: index into the import's new categories
    Kind kind = Kind::none;
    bool operator==(const CategoryTarget&) const = default;
    [[nodiscard]] static CategoryTarget existingCategory(PersistentID id) {
        CategoryTarget target;
        target.kind = Kind::existing;
        target.existing = id;
        return target;
    }
    [[nodiscard]] static CategoryTarget createdCategory(std::size_t index) {
        CategoryTarget target;
        target.kind = Kind::created;
        target.created = static_cast<std::uint32_t>(index);
        return target;
    }
};

// A category the import will create.
struct NewCategory {
    std::string name;
    std::string emoji;    // 📦
    std::string colorHex; // the palette's colours in turn
};

// Maps source category names to categories: an existing one by its stored or displayed name
// (case- and accent-insensitive), or by either language's default name of a default category;
// else a new one, made once per name; "Uncategorized" and blank names to none.
class CategoryMatcher {
  public:
    explicit CategoryMatcher(std::span<const ImportCategoryInfo> categories);
    // The target of a source name, creating a new category (in newCategories) when needed.
    [[nodiscard]] CategoryTarget match(std::string_view sourceName);
    // Only the existing match (none when the name would make a new category or maps to none).
    [[nodiscard]] std::optional<PersistentID> existingMatch(std::string_view sourceName) const;
    [[nodiscard]] const std::vector<NewCategory>& newCategories() const { return m_new; }
    [[nodiscard]] std::vector<NewCategory> takeNewCategories() { return std::move(m_new); }

  private:
    std::unordered_map<std::string, PersistentID> m_byFold;      // stored and displayed names
    std::unordered_map<std::string, PersistentID> m_byDefaultKey; // localizationKey or default name
    std::unordered_map<std::string, std::string> m_aliasKey;     // fold of a default name -> its key
    std::unordered_map<std::string, std::size_t> m_newByFold;
    std::vector<NewCategory> m_new;
};

// The fold names are compared in: case-folded, without accents.
[[nodiscard]] std::string categoryFold(std::string_view name);

} // namespace purslet
