/*
 * Turns the category names of imported rows into targets: the id of an existing category, an index
 * into a growing list of new ones, or nothing. The constructor fills lookup maps keyed by folded
 * names, and `match` then tries them in a fixed order, from the names that mean no category to a
 * name it has already listed as new. `match` changes the matcher, so the indexes it hands out
 * belong to this matcher's list and follow the order in which names first arrive.
 */
#include "Import/ImportCategories.h"

#include "Localization/TextCompare.h"
#include "Store/SeedData.h"
#include "Support/ColorHex.h"
#include "Support/TextTrimming.h"

namespace purslet {

namespace {

constexpr std::string_view kNewCategoryEmoji = "\U0001F4E6";

// The default names in both languages, each with the key of its default category.
constexpr std::pair<std::string_view, std::string_view> kDefaultNames[] = {
    {"Food", "Food"}, {"Transport", "Transport"}, {"Home", "Home"}, {"Health", "Health"},
    {"Entertainment", "Entertainment"}, {"Shopping", "Shopping"}, {"Phone", "Phone"}, {"Other", "Other"},
    {"Еда", "Food"}, {"Транспорт", "Transport"}, {"Дом", "Home"}, {"Здоровье", "Health"},
    {"Развлечения", "Entertainment"}, {"Покупки", "Shopping"}, {"Связь", "Phone"}, {"Прочее", "Other"},
};

// Names that mean "no category", in both languages and as the CSV export writes it.
constexpr std::string_view kNoCategory[] = {"Uncategorized", "Без категории", "Uncategorised"};

} // namespace

std::string categoryFold(std::string_view name) {
    return foldedForSearch(trimmedWhitespaceAndNewlines(name), "");
}

// `emplace` keeps the first entry for a key, so the order of these loops decides which category
// wins a shared name.
CategoryMatcher::CategoryMatcher(std::span<const ImportCategoryInfo> categories) {
    for (const auto& [name, key] : kDefaultNames)
        m_aliasKey.emplace(categoryFold(name), std::string(key));
    // Stored names first, so a stored name wins over another category's displayed name.
    for (const auto& c : categories)
        m_byFold.emplace(categoryFold(c.name), c.id);
    for (const auto& c : categories)
        m_byFold.emplace(categoryFold(c.displayName), c.id);
    for (const auto& c : categories) {
        if (c.localizationKey && !c.localizationKey->empty())
            m_byDefaultKey.emplace(*c.localizationKey, c.id);
    }
    // Runs after the loop over localization keys, so a category that carries the key itself keeps
    // it. A category named "Еда" stands for "Food" only if none with that key came before.
    for (const auto& c : categories) {
        // A category named like a default one (in either language) stands for it too.
        if (const auto key = m_aliasKey.find(categoryFold(c.name)); key != m_aliasKey.end())
            m_byDefaultKey.emplace(key->second, c.id);
    }
}

std::optional<PersistentID> CategoryMatcher::existingMatch(std::string_view sourceName) const {
    const std::string fold = categoryFold(sourceName);
    if (const auto found = m_byFold.find(fold); found != m_byFold.end())
        return found->second;
    // "Транспорт" with no category of that name goes through the alias "Transport" to the category
    // registered for that key.
    if (const auto key = m_aliasKey.find(fold); key != m_aliasKey.end())
        if (const auto found = m_byDefaultKey.find(key->second); found != m_byDefaultKey.end())
            return found->second;
    return std::nullopt;
}

CategoryTarget CategoryMatcher::match(std::string_view sourceName) {
    const std::string trimmed = trimmedWhitespaceAndNewlines(sourceName);
    if (trimmed.empty())
        return {};
    const std::string fold = categoryFold(trimmed);
    for (const auto none : kNoCategory)
        if (fold == categoryFold(none))
            return {};
    if (const auto id = existingMatch(trimmed))
        return CategoryTarget::existingCategory(*id);
    if (const auto found = m_newByFold.find(fold); found != m_newByFold.end())
        return CategoryTarget::createdCategory(found->second);
    // The first spelling met is the one kept, trimmed but not folded. The index also picks the
    // colour and wraps round at the end of the palette.
    const std::size_t index = m_new.size();
    m_new.push_back({trimmed, std::string(kNewCategoryEmoji),
                     std::string(Palette::colors[index % Palette::colors.size()])});
    m_newByFold.emplace(fold, index);
    return CategoryTarget::createdCategory(index);
}

} // namespace purslet
