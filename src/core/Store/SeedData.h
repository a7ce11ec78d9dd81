#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace purslet {

class ModelContext;

namespace SeedData {

struct Template {
    std::string_view name;
    std::string_view emoji;
    std::string_view colorHex;
};

// The eight default categories; the position is the sortOrder given at seeding.
extern const std::array<Template, 8> templates;

// The key of a default category's stored name, English or Russian (exact, case-sensitive
// under canonical equivalence), or none.
[[nodiscard]] std::optional<std::string_view> alias(std::string_view name);

} // namespace SeedData

// Inserts the default categories into a store that has none and saves; a failed save is
// ignored. A store made by ModelContainer::createIfMissing holds them from its making. The root screen runs it at start-up between migrateAmounts and migrateCategories
// (Store/Migrations.h).
void seedIfNeeded(ModelContext& context);

} // namespace purslet
