/*
 * Wraps a LanguageStore it does not own, so the store must outlive it, and turns each accepted
 * selection into signals.
 */
#include "Platform/LanguageStoreObject.h"

#include "Localization/L10n.h"

namespace purslet {

LanguageStoreObject::LanguageStoreObject(LanguageStore& store, QObject* parent)
    : QObject(parent), m_store(store) {}

QString LanguageStoreObject::selection() const {
    const auto raw = rawValue(m_store.selection());
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

QString LanguageStoreObject::effectiveCode() const {
    return QString::fromStdString(L10n::effectiveCode());
}

void LanguageStoreObject::select(const QString& raw) {
    const auto language = appLanguageFromRawValue(raw.toStdString());
    if (!language)
        return;
    // Read before the store changes, or the comparison below could not tell a new choice from a
    // repeated one.
    const AppLanguage before = m_store.selection();
    m_store.select(*language);
    emit selected();
    if (before != *language)
        emit selectionChanged();
}

} // namespace purslet
