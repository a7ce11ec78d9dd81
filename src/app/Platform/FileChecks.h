#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// What the save dialogs ask of a chosen location before anything is written there.
class FileChecks : public QObject {
    Q_OBJECT
    QML_SINGLETON
    QML_ELEMENT

  public:
    using QObject::QObject;
    // Something is there already (a file, a folder, a link, even a dangling one): writing
    // would replace it. A location is a QUrl, a file URL as text or a path.
    Q_INVOKABLE bool exists(const QVariant& location) const;
    // The last path component ("expenses-2026-12-30.csv").
    Q_INVOKABLE QString fileName(const QVariant& location) const;
    // What a save dialog proposes: the dated name for "csv" or "json", in the documents folder
    // (else home).
    Q_INVOKABLE QString suggestedName(const QString& suffix) const;
    Q_INVOKABLE QUrl documentsFolder() const;
};

} // namespace purslet
