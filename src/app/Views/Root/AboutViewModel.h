#pragma once

#include "AppEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace purslet {

// The About window of the app's menu: version, build, licence and the folder the data is kept
// in, which it opens in the file manager.
class AboutViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        purslet::AppEnvironment* environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildDate READ buildDate CONSTANT)
    Q_PROPERTY(QString licence READ licence CONSTANT)
    // The store's folder, or "" for a store kept in memory (nothing to open).
    Q_PROPERTY(QString dataFolder READ dataFolder NOTIFY environmentChanged)
    // Why the folder did not open ("" until a try failed).
    Q_PROPERTY(QString openError READ openError NOTIFY openErrorChanged)

  public:
    using QObject::QObject;

    [[nodiscard]] AppEnvironment* environment() const { return m_environment; }
    void setEnvironment(AppEnvironment* environment);

    // "<version> (<build>)", as the settings screen shows it.
    [[nodiscard]] QString version() const;
    [[nodiscard]] QString buildDate() const;
    // The licence's name in the interface language.
    [[nodiscard]] QString licence() const;
    [[nodiscard]] QString dataFolder() const;
    [[nodiscard]] QString openError() const { return m_openError; }

    // Opens the data folder in the desktop's file manager (QDesktopServices, whose "file" handler
    // tests replace); where nothing opens it, openError says so.
    Q_INVOKABLE bool openDataFolder();

  signals:
    void environmentChanged();
    void openErrorChanged();

  private:
    void setOpenError(const QString& text);

    QPointer<AppEnvironment> m_environment;
    QString m_openError;
};

} // namespace purslet
