// The toolkit's own start-up, for comparison with the app's: a bare Qt Quick window with the
// same kind of first frame (Controls, a title, 12 rows with emoji, a tab bar). It prints
// "first frame after N ms" (from the start of main, as the app's --self-test does) and quits.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <iostream>

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
#if defined(Q_OS_LINUX)
    // Drawn as the app draws on the same machine: with Qt Quick's software renderer where there
    // is no GPU device (the app's own rule), else OpenGL rendered in software would be compared
    // with the app's software renderer.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !QFileInfo::exists(QStringLiteral("/dev/dri")))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/BareWindow/Main.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &application,
        [&sinceStart, reported = false]() mutable {
            if (reported)
                return;
            reported = true;
            std::cout << "first frame after " << sinceStart.elapsed() << " ms\n" << std::flush;
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    return application.exec();
}
