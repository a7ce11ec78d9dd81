#include "Store/SeedData.h"

#include "Localization/TextCompare.h"
#include "Models/Category.h"
#include "Store/ModelContext.h"
#include "Support/Clock.h"

#include <memory>
#include <utility>
#include <vector>

namespace purslet {

namespace SeedData {

// Emoji are spelled as code points so no editor or font can change them.
const std::array<Template, 8> templates{{
    {"Food", "\U0001F354", "#F97316"},
    {"Transport", "\U0001F68C", "#3B82F6"},
    {"Home", "\U0001F3E0", "#8B5CF6"},
    {"Health", "\U0001F48A", "#EF4444"},
    {"Entertainment", "\U0001F3AC", "#EC4899"},
    {"Shopping", "\U0001F6CD\uFE0F", "#10B981"},
    {"Phone", "\U0001F4F1", "#06B6D4"},
    {"Other", "\U0001F4E6", "#64748B"},
}};

namespace {

struct AliasEntry {
    std::string_view name;
    std::string_view key;
};

// Each default name maps to itself; its Russian name maps to the English one.
constexpr std::array<AliasEntry, 16> aliasTable{{
    {"Food", "Food"},
    {"Transport", "Transport"},
    {"Home", "Home"},
    {"Health", "Health"},
    {"Entertainment", "Entertainment"},
    {"Shopping", "Shopping"},
    {"Phone", "Phone"},
    {"Other", "Other"},
    {"Еда", "Food"},
    {"Транспорт", "Transport"},
    {"Дом", "Home"},
    {"Здоровье", "Health"},
    {"Развлечения", "Entertainment"},
    {"Покупки", "Shopping"},
    {"Связь", "Phone"},
    {"Прочее", "Other"},
}};

// The alias names in NFC, so a lookup normalizes only the name it is given.
const std::vector<std::pair<std::string, std::string_view>>& normalizedAliases() {
    static const auto table = [] {
        std::vector<std::pair<std::string, std::string_view>> result;
        result.reserve(aliasTable.size());
        for (const auto& entry : aliasTable) {
            result.emplace_back(nfc(entry.name), entry.key);
        }
        return result;
    }();
    return table;
}

} // namespace

std::optional<std::string_view> alias(std::string_view name) {
    const std::string normalized = nfc(name);
    for (const auto& [aliasName, key] : normalizedAliases()) {
        if (aliasName == normalized) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace SeedData

void seedIfNeeded(ModelContext& context) {
    if (!context.categories().empty()) {
        return;
    }
    std::int64_t sortOrder = 0;
    for (const auto& entry : SeedData::templates) {
        auto category = std::make_shared<Category>(std::string(entry.name), std::string(entry.emoji),
                                                   std::string(entry.colorHex), sortOrder, Clock::now(),
                                                   std::string(entry.name));
        context.insert(category);
        ++sortOrder;
    }
    // Seeding never stops the launch: a store that refuses the write keeps the categories in
    // the context, and the next launch tries again.
    (void)context.trySave();
}

} // namespace purslet
