#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// L10n for QML: every visible text in a screen file goes through L10n.t(...).
class QmlL10n : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON

  public:
    using QObject::QObject;
    Q_INVOKABLE QString t(const QString& key) const;
    // t(key) with its "%lld" filled by n.
    Q_INVOKABLE QString format(const QString& key, qint64 n) const;
    // t(key) with its "%@" filled by text.
    Q_INVOKABLE QString formatText(const QString& key, const QString& text) const;
    // The plural form of key for n ("%lld expenses|one"), its "%lld" filled by n.
    Q_INVOKABLE QString plural(const QString& key, qint64 n) const;
    Q_INVOKABLE QString effectiveCode() const;
};

} // namespace purslet
