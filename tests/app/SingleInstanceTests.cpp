#include "Platform/DesktopIntegration.h"
#include "Platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <map>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace purslet {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstanceTest, OneNameForEverySpellingOfAStore) {
    QTemporaryDir directory;
    const fs::path root = directory.path().toStdString();
    fs::create_directories(root / "data");
    fs::create_directory_symlink(root / "data", root / "link");
    std::ofstream(root / "data" / "purslet.sqlite") << "x";

    const QString name = SingleInstance::serverName(root / "data" / "purslet.sqlite");
    EXPECT_EQ(SingleInstance::serverName(root / "link" / "purslet.sqlite"), name);
    EXPECT_EQ(SingleInstance::serverName(root / "data" / ".." / "data" / "purslet.sqlite"), name);
    EXPECT_NE(SingleInstance::serverName(root / "data" / "other.sqlite"), name);
    EXPECT_EQ(SingleInstance::lockFilePath(root / "link" / "purslet.sqlite"),
              QString::fromStdString((fs::canonical(root / "data") / "purslet.sqlite.lock").string()));
    // Unix socket paths are short (108 bytes), however long the store's path is.
    EXPECT_LT(SingleInstance::serverName(root / std::string(200, 'd') / "purslet.sqlite").toUtf8().size(),
              QByteArray(qgetenv("XDG_RUNTIME_DIR")).size() + 60);
}

TEST(SingleInstanceTest, OnlyAnActivationRequestIsAccepted) {
    const struct {
        QByteArray line;
        std::optional<QByteArray> token;
    } cases[] = {
        {"activate", QByteArray()},
        {"activate kwin-1234_TIME5678", QByteArray("kwin-1234_TIME5678")},
        {"activate ", std::nullopt},
        {"activate two words", std::nullopt},
        {"activate tab\there", std::nullopt},
        {"activate " + QByteArray(513, 't'), std::nullopt},
        {"activate\xff", std::nullopt},
        {"quit", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SingleInstance::parseActivation(c.line), c.token) << c.line.constData();
    EXPECT_EQ(SingleInstance::activationRequest("abc"), QByteArray("activate abc\n"));
    EXPECT_EQ(SingleInstance::activationRequest("bad token"), QByteArray("activate\n"))
        << "never sent malformed";
    EXPECT_EQ(SingleInstance::activationRequest(""), QByteArray("activate\n"));
}

TEST(SingleInstanceTest, ASecondClaimInOneProcessIsRefusedAndTheFirstReleasesOnExit) {
    QTemporaryDir directory;
    const fs::path store = fs::path(directory.path().toStdString()) / "new folder" / "purslet.sqlite";
    {
        SingleInstance first(store);
        ASSERT_EQ(first.claim(false), SingleInstance::Outcome::primary) << first.errorText().toStdString();
        EXPECT_TRUE(first.listening());
        struct stat folder {};
        ASSERT_EQ(::stat(store.parent_path().c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << "made the way the store makes its folder";

        SingleInstance second(store);
        EXPECT_EQ(second.claim(false), SingleInstance::Outcome::failed);
        EXPECT_TRUE(second.errorText().contains(QString::fromStdString(store.string())))
            << second.errorText().toStdString();
    }
    EXPECT_FALSE(fs::exists(SingleInstance::lockFilePath(store).toStdString()));
    SingleInstance again(store);
    EXPECT_EQ(again.claim(false), SingleInstance::Outcome::primary);
}

TEST(SingleInstanceTest, ALockThatCannotBeMadeIsAClearFailure) {
    QTemporaryDir directory;
    // The store's folder cannot exist where a file stands.
    const fs::path file = fs::path(directory.path().toStdString()) / "file";
    std::ofstream(file) << "x";
    SingleInstance instance(file / "purslet.sqlite");
    EXPECT_EQ(instance.claim(true), SingleInstance::Outcome::failed);
    EXPECT_TRUE(instance.errorText().contains(QString::fromStdString(file.string())))
        << instance.errorText().toStdString();
    EXPECT_FALSE(instance.listening());
}

TEST(DesktopIntegrationTest, AnIconThatCannotBeReadCostsOnlyTheIcon) {
    QTemporaryDir directory;
    const fs::path share = directory.path().toStdString();
    const fs::path apps = share / "icons" / "hicolor";
    fs::create_directories(apps / "scalable" / "apps");
    fs::create_directories(apps / "128x128" / "apps");
    const fs::path svg = apps / "scalable" / "apps" / "org.purslet.Purslet.svg";
    const fs::path png = apps / "128x128" / "apps" / "org.purslet.Purslet.png";

    // Missing, a FIFO (reading it would block for ever), garbage, a directory: no icon, no hang.
    (void)DesktopIntegration::applicationIcon(share);
    ASSERT_EQ(::mkfifo(png.c_str(), 0600), 0);
    std::ofstream(svg) << "<svg garbage";
    (void)DesktopIntegration::applicationIcon(share);
    fs::remove(png);
    fs::remove(svg);
    fs::create_directory(png);
    (void)DesktopIntegration::applicationIcon(share);
    fs::remove(png);

    // The rendered icon of the build tree is read.
    fs::copy_file(fs::path(PURSLET_TEST_SHARE_DIR) / "icons" / "hicolor" / "128x128" / "apps" /
                      "org.purslet.Purslet.png",
                  png);
    EXPECT_FALSE(DesktopIntegration::applicationIcon(share).pixmap(128).isNull());
}

// The native file dialogs need a platform theme: asked for only where Qt would pick none.
TEST(DesktopIntegrationTest, APlatformThemeIsAskedForOnlyWhereQtHasNone) {
    static std::map<std::string, std::string> variables;
    const auto environment = [](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    const struct {
        std::map<std::string, std::string> variables;
        bool portal;
        std::string theme;
    } cases[] = {
        {{}, true, "gtk3"},                                              // no desktop at all
        {{{"XDG_CURRENT_DESKTOP", ""}}, false, "gtk3"},
        {{{"QT_QPA_PLATFORMTHEME", "kde"}}, true, ""},                   // the user's choice
        {{{"XDG_CURRENT_DESKTOP", "GNOME"}}, true, ""},                  // Qt's own choice
        {{{"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}}, true, ""},
        {{{"XDG_CURRENT_DESKTOP", "KDE"}}, true, ""},
        {{{"XDG_CURRENT_DESKTOP", "xfce"}}, true, ""},
        {{{"XDG_CURRENT_DESKTOP", "sway"}}, true, "xdgdesktopportal"},   // the portals it has
        {{{"XDG_CURRENT_DESKTOP", "sway"}}, false, "gtk3"},
    };
    for (const auto& c : cases) {
        variables = c.variables;
        EXPECT_EQ(DesktopIntegration::platformThemeFor(environment, c.portal), c.theme)
            << (c.variables.empty() ? "" : c.variables.begin()->second);
    }
}

} // namespace
} // namespace purslet
