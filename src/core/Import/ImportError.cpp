/*
 * Turns the kind an ImportError holds into a sentence through L10n::t, at the time description()
 * is called.
 */
#include "Import/ImportError.h"

#include "Localization/L10n.h"

namespace purslet {

std::string ImportError::description() const {
    switch (m_kind) {
    case Kind::tooLarge:
        // The limit is written out in the text, so it has to change together with
        // maximumImportBytes.
        return L10n::t("The file is larger than 256 MB and cannot be imported.");
    case Kind::binary:
        return L10n::t("The file is not a text file and cannot be imported.");
    case Kind::empty:
        return L10n::t("The file is empty.");
    case Kind::headerOnly:
        return L10n::t("The file has a header line but no rows.");
    case Kind::noDateColumn:
        return L10n::t("No column of the file holds dates.");
    case Kind::noAmountColumn:
        return L10n::t("No column of the file holds amounts.");
    case Kind::undecodable:
        return L10n::t("The file cannot be read in this encoding.");
    }
    // Only a value outside the enumerators gets here.
    return {};
}

} // namespace purslet
