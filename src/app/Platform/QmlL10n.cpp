/*
 * Converts QML strings to UTF-8, calls the L10n functions and converts the answer back; nothing is
 * cached, so each call asks L10n afresh.
 */
#include "Platform/QmlL10n.h"

#include "Localization/PluralText.h"

#include "Localization/L10n.h"

namespace purslet {

namespace {
QString q(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

QString QmlL10n::t(const QString& key) const {
    return q(L10n::t(key.toStdString()));
}

QString QmlL10n::format(const QString& key, qint64 n) const {
    return q(L10n::format(key.toStdString(), n));
}

QString QmlL10n::formatText(const QString& key, const QString& text) const {
    // The temporary std::string lives until the whole expression ends, so the view stays valid
    // during the format call.
    return q(L10n::format(key.toStdString(), std::string_view(text.toStdString())));
}

QString QmlL10n::plural(const QString& key, qint64 n) const {
    return q(L10n::formatPlural(key.toStdString(), n));
}

QString QmlL10n::effectiveCode() const {
    return q(L10n::effectiveCode());
}

} // namespace purslet
