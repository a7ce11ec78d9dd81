#include "AppEnvironment.h"
#include "Exchange/AutomaticBackups.h"
#include "LaunchOptions.h"
#include "Localization/L10n.h"
#include "Localization/StringsTable.h"
#include "Platform/DesktopIntegration.h"
#include "Platform/FrameLog.h"
#include "Platform/QuitSignals.h"
#include "Platform/SingleInstance.h"
#include "Platform/WindowGeometry.h"
#include "PursletApp.h"
#include "Support/UserSettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSize>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

Q_IMPORT_QML_PLUGIN(PursletPlugin)

namespace {

// The self-test names where the string tables were found and which languages they hold, so a
// test of an installed copy sees that it reads its own <prefix>/share/purslet.
std::string stringTablesFound() {
    const std::filesystem::path& directory = purslet::L10n::bundleDirectory();
    std::string languages;
    for (const char* code : {"en", "ru"}) {
        std::ifstream in(directory / (std::string(code) + ".lproj") / "Localizable.strings",
                         std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!purslet::parseStringsTable(bytes).empty())
            languages += (languages.empty() ? "" : ", ") + std::string(code);
    }
    return directory.string() + " (" + (languages.empty() ? "none" : languages) + ")";
}

// A start-up that cannot go on says why in a window of its own (and on standard error), then
// exits 1 once the window is closed; a self-test closes it after its first frame.
int showStartupRefusal(const QString& text, bool selfTest) {
    std::cerr << "purslet: " << text.toStdString() << '\n' << std::flush;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
ApplicationWindow {
    id: window
    objectName: "startupRefusal"
    property string message
    property string closeText
    title: "Purslet"
    width: 460
    height: 260
    visible: true
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
        Label {
            objectName: "refusalMessage"
            text: window.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Button {
            objectName: "refusalClose"
            text: window.closeText
            Layout.alignment: Qt.AlignRight
            onClicked: window.close()
        }
    }
}
)"),
                      QUrl(QStringLiteral("qrc:/StartupRefusal.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("message"), text},
         {QStringLiteral("closeText"), QString::fromStdString(purslet::L10n::t("Close"))}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window)
        return 1;
    if (selfTest) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [] {
                std::cout << "refusal shown\n" << std::flush;
                QCoreApplication::exit(1);
            },
            Qt::QueuedConnection);
    }
    QObject::connect(window, &QQuickWindow::visibleChanged, window, [window] {
        if (!window->isVisible())
            QCoreApplication::exit(1);
    });
    (void)QGuiApplication::exec();
    return 1;
}

// Brings the window to the front for a later launch on the same store.
void raiseWindow(QQuickWindow* window, const QByteArray& activationToken) {
    // Qt's Wayland backend hands this token to the compositor with the activation request.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken);
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();

    // Answered before the toolkit starts, so they work without a display.
    const purslet::LaunchOptions options =
        purslet::LaunchOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
    case purslet::LaunchOptions::Action::help:
        std::cout << purslet::LaunchOptions::usage();
        return 0;
    case purslet::LaunchOptions::Action::version:
        std::cout << purslet::LaunchOptions::versionText() << '\n';
        return 0;
    case purslet::LaunchOptions::Action::usageError:
        std::cerr << "purslet: " << options.error << '\n' << purslet::LaunchOptions::usage();
        return 2;
    case purslet::LaunchOptions::Action::run:
        break;
    }
    // The toolkit aborts (status 134) where it finds no display: say so and stop first.
    if (const std::string missing = options.missingDisplay([](const char* name) -> const char* {
            return std::getenv(name);
        });
        !missing.empty()) {
        std::cerr << "purslet: " << missing << '\n';
        return 1;
    }
    // The desktop's own file dialogs come through a platform theme; where the environment
    // names none and Qt recognises no desktop, the GTK one (or the portals) gives them.
    const auto readVariable = [](const char* name) -> const char* { return std::getenv(name); };
    if (const auto theme = options.usesWindowSystem(readVariable)
                               ? purslet::DesktopIntegration::platformThemeFor(readVariable)
                               : std::string();
        !theme.empty())
        qputenv("QT_QPA_PLATFORMTHEME", QByteArray::fromStdString(theme));

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Purslet"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(purslet::DesktopIntegration::applicationId));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    // A Linux desktop without a GPU device (a virtual machine, Xvfb) would render OpenGL in
    // software, which costs about 170 ms and 90 MB at start; Qt Quick's own software renderer
    // draws this interface faster there. QT_QUICK_BACKEND still chooses when it is set.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !QFileInfo::exists(QStringLiteral("/dev/dri")))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif

    // What is left once Qt has taken its own options.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    const std::filesystem::path storeFile =
        options.storeFile.value_or(purslet::ModelContainer::defaultLocation());

    // Read first: a refusal below is told in the user's language.
    purslet::UserSettings settings(purslet::UserSettings::defaultLocation());
    purslet::UserSettings::setStandard(&settings);

    // One process per store; a store kept in memory is this process's alone anyway. A
    // self-test never hands over: it has to load the store itself to test anything.
    purslet::SingleInstance instance(storeFile);
    instance.setFileToOpen(options.fileToOpen);
    if (!purslet::PursletApp::inMemoryRequested(arguments)) {
        switch (instance.claim(!options.selfTest)) {
        case purslet::SingleInstance::Outcome::primary:
            break;
        case purslet::SingleInstance::Outcome::handedOver:
            return 0;
        case purslet::SingleInstance::Outcome::failed:
            return showStartupRefusal(instance.errorText(), options.selfTest);
        }
    }

    std::unique_ptr<purslet::PursletApp> app;
    try {
        app = std::make_unique<purslet::PursletApp>(arguments, settings, storeFile);
    } catch (const purslet::TemporaryStoreError& error) {
        return showStartupRefusal(QString::fromLocal8Bit(error.what()), options.selfTest);
    }
    if (options.selfTest)
        std::cout << "string tables: " << stringTablesFound() << '\n' << std::flush;

    purslet::RealScheduler scheduler;
    QStringList qtArguments;
    for (const std::string& argument : arguments)
        qtArguments << QString::fromStdString(argument);
    // Automatic backups are of the user's store: none of a store kept in memory (-ui-testing,
    // or the temporary one that stands in for a store that could not be opened).
    const bool onDisk = !purslet::PursletApp::inMemoryRequested(arguments) && !app->storeError();
    purslet::AppEnvironment environment(
        {&app->container().mainContext(), &settings, &app->language(), &scheduler, app->storeError(),
         qtArguments, onDisk ? app->backupsFolder() : std::filesystem::path(), onDisk,
         onDisk ? app->backupStoreKey() : std::string(),
         // The folder of a store that could not be opened is shown too: the user looks there.
         purslet::PursletApp::inMemoryRequested(arguments) ? std::filesystem::path()
                                                           : std::filesystem::absolute(storeFile).parent_path()});
    environment.setStoreNotice(app->storeNotice());
    // A CSV file named on the command line, or by a later launch, opens the import screen.
    if (options.fileToOpen)
        environment.requestImport(QString::fromStdString(options.fileToOpen->string()));
    QObject::connect(&instance, &purslet::SingleInstance::fileOpenRequested, &environment,
                     &purslet::AppEnvironment::requestImport);

    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    }
    std::optional<QSize> requestedSize;
    if (options.windowSize)
        requestedSize = QSize(options.windowSize->first, options.windowSize->second);
    const purslet::WindowGeometry::Placement placement = purslet::WindowGeometry::place(
        purslet::WindowGeometry::load(settings), requestedSize, screens, QSize(390, 844), QSize(320, 480));
    QVariantMap initialProperties{{QStringLiteral("environment"), QVariant::fromValue(&environment)},
                                  {QStringLiteral("width"), placement.size.width()},
                                  {QStringLiteral("height"), placement.size.height()}};
    if (placement.position) {
        initialProperties.insert(QStringLiteral("x"), placement.position->x());
        initialProperties.insert(QStringLiteral("y"), placement.position->y());
    }

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties(initialProperties);
    engine.load(QUrl(QStringLiteral("qrc:/Purslet/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    const purslet::QuitSignals quitSignals;
    auto* mainWindow = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    // The rest of the store is read once the first frame is on screen.
    purslet::StoreLoading& storeLoading = environment.storeLoading();
    // Automatic backups read every record: they start once the whole store is in (after the
    // first frame), so they never wait for it on the interface thread. A store found
    // unreadable past its first months is not backed up: its partial content would push
    // older, whole backups out.
    QObject::connect(&storeLoading, &purslet::StoreLoading::finished, environment.automaticBackups(),
                     [&environment] {
                         if (!environment.context().loadError())
                             environment.automaticBackups()->start();
                     });
    // The interaction benchmarks' timing log, when the environment asks for it.
    const std::unique_ptr<purslet::FrameLog> frameLog = purslet::FrameLog::fromEnvironment(mainWindow);
    if (frameLog)
        QObject::connect(&storeLoading, &purslet::StoreLoading::finished, frameLog.get(),
                         [log = frameLog.get()] { log->mark("loaded"); });
    // The window's icon is read (through the image format plugins) once the first frame is up:
    // the desktop shows it a moment later, and the first frame does not wait for it.
    const auto setIcon = [] {
        QGuiApplication::setWindowIcon(
            purslet::DesktopIntegration::applicationIcon(purslet::L10n::bundleDirectory().parent_path()));
    };
    if (mainWindow) {
        QObject::connect(
            mainWindow, &QQuickWindow::frameSwapped, &storeLoading, [&storeLoading] { storeLoading.start(); },
            Qt::QueuedConnection);
        QObject::connect(
            mainWindow, &QQuickWindow::frameSwapped, &application,
            [setIcon, done = false]() mutable {
                if (!done) {
                    done = true;
                    setIcon();
                }
            },
            Qt::QueuedConnection);
    } else {
        storeLoading.start();
        setIcon();
    }
    std::unique_ptr<purslet::WindowGeometryKeeper> geometryKeeper;
    if (mainWindow) {
        if (placement.maximized)
            mainWindow->showMaximized();
        QObject::connect(&instance, &purslet::SingleInstance::activationRequested, mainWindow,
                         [mainWindow](const QByteArray& token) { raiseWindow(mainWindow, token); });
        // A later launch naming a file: SingleInstance::fileOpenRequested carries its path (the
        // import screen takes it).
        // A self-test's window is not the user's: it leaves the remembered geometry alone.
        if (!options.selfTest)
            geometryKeeper = std::make_unique<purslet::WindowGeometryKeeper>(mainWindow, settings);
    }

    if (options.selfTest) {
        std::cout << "store: " << (app->container().isInMemory() ? "temporary" : "on disk") << '\n';
        if (app->storeNotice())
            std::cout << "notice: " << *app->storeNotice() << '\n';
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
