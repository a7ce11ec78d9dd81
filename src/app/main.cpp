#include "AppEnvironment.h"
#include "PursletApp.h"
#include "Support/Localization/L10n.h"
#include "Support/UserSettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSize>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <iostream>

Q_IMPORT_QML_PLUGIN(PursletPlugin)

namespace {

struct LaunchOptions {
    bool selfTest = false;
    std::filesystem::path storeFile;
    QSize windowSize{390, 844};
};

// Options of this desktop build; the arguments the app itself reads ("-ui-testing",
// "-appLanguage=") are handled by PursletApp and LanguageStore.
LaunchOptions readLaunchOptions(const std::vector<std::string>& arguments) {
    LaunchOptions options;
    options.storeFile = purslet::ModelContainer::defaultLocation();
    for (const std::string& argument : arguments) {
        if (argument == "--self-test") {
            options.selfTest = true;
        } else if (argument.rfind("--store=", 0) == 0) {
            options.storeFile = argument.substr(8);
        } else if (argument.rfind("--window-size=", 0) == 0) {
            int width = 0, height = 0;
            if (std::sscanf(argument.c_str() + 14, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
                options.windowSize = QSize(width, height);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Purslet"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    // A Linux desktop without a GPU device (a virtual machine, Xvfb) would render OpenGL in
    // software, which costs about 170 ms and 90 MB at start; Qt Quick's own software renderer
    // draws this interface faster there. QT_QUICK_BACKEND still chooses when it is set.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !QFileInfo::exists(QStringLiteral("/dev/dri")))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    const LaunchOptions options = readLaunchOptions(arguments);

    purslet::UserSettings settings(purslet::UserSettings::defaultLocation());
    purslet::UserSettings::setStandard(&settings);

    std::unique_ptr<purslet::PursletApp> app;
    try {
        app = std::make_unique<purslet::PursletApp>(arguments, settings, options.storeFile);
    } catch (const purslet::TemporaryStoreError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }

    purslet::RealScheduler scheduler;
    QStringList qtArguments;
    for (const std::string& argument : arguments)
        qtArguments << QString::fromStdString(argument);
    purslet::AppEnvironment environment({&app->container().mainContext(), &settings, &app->language(),
                                         &scheduler, app->storeError(), qtArguments});

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("environment"), QVariant::fromValue(&environment)},
                                 {QStringLiteral("width"), options.windowSize.width()},
                                 {QStringLiteral("height"), options.windowSize.height()}});
    engine.load(QUrl(QStringLiteral("qrc:/Purslet/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    if (options.selfTest) {
        std::cout << "store: " << (app->container().isInMemory() ? "temporary" : "on disk") << '\n';
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window)
            return 1;
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &application,
            [&, reported = false]() mutable {
                if (reported)
                    return;
                reported = true;
                std::cout << "first frame after " << sinceStart.elapsed() << " ms\n" << std::flush;
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    }
    return application.exec();
}
