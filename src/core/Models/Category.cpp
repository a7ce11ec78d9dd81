#include "Models/Category.h"

#include "Localization/L10n.h"
// The one include that runs up a layer, on purpose: a record notifies the context that owns it
// (its setters record the last saved values and mark it changed there).
#include "Store/ModelContext.h"

namespace purslet {

Category::Category(std::string name, std::string emoji, std::string colorHex, std::int64_t sortOrder,
                   Date createdAt, std::optional<std::string> localizationKey)
    : m_name(std::move(name)), m_emoji(std::move(emoji)), m_colorHex(std::move(colorHex)),
      m_sortOrder(sortOrder), m_createdAt(createdAt), m_localizationKey(std::move(localizationKey)) {}

Category::~Category() = default;

void Category::setName(std::string name) {
    if (name == m_name)
        return;
    if (m_context)
        m_context->categoryWillChange(*this);
    m_name = std::move(name);
}

void Category::setEmoji(std::string emoji) {
    if (emoji == m_emoji)
        return;
    if (m_context)
        m_context->categoryWillChange(*this);
    m_emoji = std::move(emoji);
}

void Category::setColorHex(std::string colorHex) {
    if (colorHex == m_colorHex)
        return;
    if (m_context)
        m_context->categoryWillChange(*this);
    m_colorHex = std::move(colorHex);
}

void Category::setLocalizationKey(std::optional<std::string> key) {
    if (key == m_localizationKey)
        return;
    if (m_context)
        m_context->categoryWillChange(*this);
    m_localizationKey = std::move(key);
}

std::string Category::displayName() const {
    // Presence decides, not emptiness: a present empty key is still looked up.
    if (m_localizationKey)
        return L10n::t(*m_localizationKey);
    return m_name;
}

} // namespace purslet
