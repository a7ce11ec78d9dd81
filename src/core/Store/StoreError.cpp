#include "Store/StoreError.h"

#include "Support/Localization/L10n.h"

namespace purslet {

std::string StoreError::description() const {
    std::string_view lead;
    switch (m_kind) {
    case Kind::openFailed:
        lead = "The database file could not be opened.";
        break;
    case Kind::notADatabase:
        lead = "The file is not a Purslet database.";
        break;
    case Kind::newerVersion:
        lead = "The database was created by a newer version of the app.";
        break;
    case Kind::saveFailed:
        lead = "The changes could not be saved.";
        break;
    }
    std::string text = L10n::t(lead);
    if (!m_detail.empty())
        text += " (" + m_detail + ")";
    return text;
}

} // namespace purslet
