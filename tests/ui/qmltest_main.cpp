/*
 * Runs the QML tests with both static plugins imported, setting the Basic style before any engine
 * exists and adding qrc:/ to each engine's import path.
 */
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(PursletPlugin)
Q_IMPORT_QML_PLUGIN(PursletTestPlugin)

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

QUICK_TEST_MAIN_WITH_SETUP(purslet, Setup)

#include "qmltest_main.moc"
