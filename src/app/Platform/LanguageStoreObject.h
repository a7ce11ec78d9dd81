#pragma once

#include "Localization/AppLanguage.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// The app's one LanguageStore as the interface sees it. `selection` is the raw value of the
// choice ("system", "en", "ru"). selectionChanged fires only when the choice really changes,
// which is what makes the window rebuild its screen tree; `selected` fires on every select().
class LanguageStoreObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LanguageStore)
    QML_UNCREATABLE("provided by the app environment")
    Q_PROPERTY(QString selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QString effectiveCode READ effectiveCode NOTIFY selectionChanged)

  public:
    explicit LanguageStoreObject(LanguageStore& store, QObject* parent = nullptr);

    [[nodiscard]] QString selection() const;
    [[nodiscard]] QString effectiveCode() const;
    // Selects a language by raw value; unknown values are ignored.
    Q_INVOKABLE void select(const QString& rawValue);

    [[nodiscard]] LanguageStore& store() { return m_store; }

  signals:
    void selectionChanged();
    void selected();

  private:
    LanguageStore& m_store;
};

} // namespace purslet
