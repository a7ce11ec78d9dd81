/*
 * Checks that one store file is held by one running instance, and how a later launch talks to it,
 * then how the desktop icon and platform theme are chosen. The single-instance tests go from the
 * parts to the whole: the channel name derived from the store, the text lines sent over it, then
 * claim(), which creates and locks the store file itself. They use real files, locks, sockets and
 * a forked process, so the order of opening, closing and restoring matters. Umask and
 * XDG_RUNTIME_DIR belong to the whole process and are put back by the tests that change them.
 */
#include "Platform/DesktopIntegration.h"
#include "Platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <map>

#include <QTemporaryDir>

#include "Store/ModelContainer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <fstream>

namespace purslet {
namespace {

namespace fs = std::filesystem;

TEST(SingleInstanceTest, OneNameForEveryNameOfAStoreFile) {
    QTemporaryDir directory;
    const fs::path root = directory.path().toStdString();
    fs::create_directories(root / "data");
    fs::create_directory_symlink(root / "data", root / "link");
    std::ofstream(root / "data" / "purslet.sqlite") << "x";
    std::ofstream(root / "data" / "other.sqlite") << "x";
    // The link needs an existing target, so the store file is written first. The name is asked for
    // only once the files are there.
    fs::create_hard_link(root / "data" / "purslet.sqlite", root / "hard.sqlite");

    const QString name = SingleInstance::serverName(root / "data" / "purslet.sqlite");
    // Without this stop, a function returning an empty name for every path would pass the equality
    // checks below.
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(SingleInstance::serverName(root / "link" / "purslet.sqlite"), name);
    EXPECT_EQ(SingleInstance::serverName(root / "data" / ".." / "data" / "purslet.sqlite"), name);
    // Resolving the path would be enough for the symlink and the ".." spelling above, but not
    // here: a hard link is a path of its own, and only the file's identity shows that both are
    // one.
    EXPECT_EQ(SingleInstance::serverName(root / "hard.sqlite"), name) << "a hard link is the same file";
    EXPECT_NE(SingleInstance::serverName(root / "data" / "other.sqlite"), name);
    // Unix socket paths are short (108 bytes), however long the store's path is.
    EXPECT_LT(name.toUtf8().size(), QByteArray(qgetenv("XDG_RUNTIME_DIR")).size() + 60);
}

TEST(SingleInstanceTest, OnlyAnActivationOrAnOpenRequestIsAccepted) {
    using Request = SingleInstance::Request;
    // A space separates the parts of a line, so a path carries its own spaces as %20, and "open /a
    // b c" is refused for having too many parts. An encoded zero byte is refused too, since it
    // would end the path early in any call taking a C string. A bare "activate" is valid, but
    // "activate " promises a token and gives none.
    const struct {
        QByteArray line;
        std::optional<Request> request;
    } cases[] = {
        {"activate", Request{}},
        {"activate kwin-1234_TIME5678", Request{"kwin-1234_TIME5678", std::nullopt}},
        {"activate ", std::nullopt},
        {"activate two words", std::nullopt},
        {"activate tab\there", std::nullopt},
        {"activate " + QByteArray(513, 't'), std::nullopt},
        {"activate\xff", std::nullopt},
        {"open /home/a/My%20Files/bank.csv", Request{{}, QStringLiteral("/home/a/My Files/bank.csv")}},
        {"open /x/%D0%B1.csv tok-1", Request{"tok-1", QStringLiteral("/x/\u0431.csv")}},
        {"open relative.csv", std::nullopt},
        {"open", std::nullopt},
        {"open /a b c", std::nullopt},
        {"open /a%00b", std::nullopt},
        {"quit", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = SingleInstance::parseRequest(c.line);
        EXPECT_EQ(parsed.has_value(), c.request.has_value()) << c.line.constData();
        // Both sides are tested because the expectation above does not stop the test: after a
        // mismatch one of the two optionals is empty and must not be dereferenced.
        if (parsed && c.request) {
            EXPECT_EQ(parsed->activationToken, c.request->activationToken) << c.line.constData();
            EXPECT_EQ(parsed->fileToOpen, c.request->fileToOpen) << c.line.constData();
        }
    }
    EXPECT_EQ(SingleInstance::activationRequest("abc"), QByteArray("activate abc\n"));
    // A token with a space would make a line that parseRequest refuses. Leaving out the token
    // keeps the request itself, so the window is still asked to come forward.
    EXPECT_EQ(SingleInstance::activationRequest("bad token"), QByteArray("activate\n"))
        << "never sent malformed";
    EXPECT_EQ(SingleInstance::activationRequest(""), QByteArray("activate\n"));
    // Every path goes whole, spaces and all, and reads back the same.
    const fs::path odd = "/tmp/a b/\xd0\xb1%.csv";
    // The path holds a space, a two-byte UTF-8 letter and a bare '%'. The '%' has to be escaped as
    // well, or the reader would take the characters after it for an encoded byte.
    const QByteArray line = SingleInstance::request("t", odd);
    // The line is sent with a closing newline, while parseRequest takes it without one, so it is
    // trimmed first.
    const auto back = SingleInstance::parseRequest(line.trimmed());
    ASSERT_TRUE(back.has_value()) << line.constData();
    EXPECT_EQ(back->fileToOpen, QString::fromStdString(odd.string()));
    EXPECT_EQ(back->activationToken, "t");
}

TEST(SingleInstanceTest, TheStoreFileItselfIsLockedForTheLifeOfTheHolder) {
    QTemporaryDir directory;
    const fs::path store = fs::path(directory.path().toStdString()) / "new folder" / "purslet.sqlite";
    {
        // The inner block sets the life of the lock: the checks inside it run while the holder
        // exists, those after it once its destructor has run.
        SingleInstance first(store);
        ASSERT_EQ(first.claim(false), SingleInstance::Outcome::primary) << first.errorText().toStdString();
        EXPECT_TRUE(first.listening());
        struct stat folder {};
        ASSERT_EQ(::stat(store.parent_path().c_str(), &folder), 0);
        // The mask keeps the nine permission bits and drops the file type, which st_mode carries
        // as well.
        EXPECT_EQ(folder.st_mode & 0777, 0700u) << "made the way the store makes its folder";
        EXPECT_TRUE(fs::is_regular_file(store)) << "the store is made so that it can be locked";
        EXPECT_EQ(SingleInstance::lockHolder(store), ::getpid());

        // By another name of the same file: still refused, with the holder's process id.
        const fs::path hard = store.parent_path().parent_path() / "hard.sqlite";
        // The link is put one folder above the store, so that the listing after this block still
        // finds the store file alone.
        fs::create_hard_link(store, hard);
        SingleInstance second(hard);
        // Both objects live in one process, so this also shows that the claim is held per
        // instance. Plain POSIX record locks would not give that, as they never conflict within a
        // process.
        EXPECT_EQ(second.claim(false), SingleInstance::Outcome::failed);
        EXPECT_TRUE(second.errorText().contains(QString::number(::getpid()))) << second.errorText().toStdString();
    }
    for (const auto& entry : fs::directory_iterator(store.parent_path()))
        EXPECT_EQ(entry.path().filename(), "purslet.sqlite") << "no lock file, nothing left beside the store";
    // 0 means that nobody holds the lock. The file stays behind after the release, so its
    // existence alone says nothing about a running instance, and the claim below succeeds on it.
    EXPECT_EQ(SingleInstance::lockHolder(store), 0);
    SingleInstance again(store);
    EXPECT_EQ(again.claim(false), SingleInstance::Outcome::primary);
}

// Under umask 000 as under any other: the store's folder 0700, the store 0600, nothing else.
TEST(SingleInstanceTest, WhatTheClaimMakesIsTheOwnersAloneWhateverTheUmask) {
    QTemporaryDir directory;
    const fs::path store = fs::path(directory.path().toStdString()) / "made" / "purslet.sqlite";
    // A umask of 0 removes no bits, so the modes seen below are exactly those the code asked for.
    // It applies to the whole process and is restored before the first assertion that could leave
    // the test.
    const mode_t saved = ::umask(0);
    SingleInstance instance(store);
    const auto outcome = instance.claim(false);
    ::umask(saved);
    ASSERT_EQ(outcome, SingleInstance::Outcome::primary);
    // The instance is still alive here, so files that exist only while the store is held would be
    // listed and checked too.
    for (const auto& entry : fs::directory_iterator(store.parent_path())) {
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    }
    struct stat folder {};
    ASSERT_EQ(::stat(store.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// Another user's program listening under the channel's name (a folder others may write into)
// is never handed anything: the launch says the channel is not the window's. Needs root, to
// run the squatter as another user.
TEST(SingleInstanceTest, AChannelHeldByAnotherUserIsNeverUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    QTemporaryDir directory;
    const fs::path root = directory.path().toStdString();
    // QTemporaryDir makes its folder for the owner alone. The modes set below let the other user
    // pass through the root and create a socket in this folder.
    const fs::path runtime = root / "shared";
    fs::create_directories(runtime);
    ::chmod(root.c_str(), 0755);
    ::chmod(runtime.c_str(), 0777);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    // This has to be set before the name is asked for and before the claim, so that both look for
    // the channel in the shared folder.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    const fs::path store = root / "data" / "purslet.sqlite";
    ModelContainer::createIfMissing(store);
    // The holder: this process, holding the store file's lock without a channel.
    const int held = ::open(store.c_str(), O_RDONLY | O_CLOEXEC);
    // The lock belongs to the open file, and the fork below copies the descriptor, since O_CLOEXEC
    // acts only on exec. The lock therefore lasts until the child is gone and this copy is closed.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const std::string name = SingleInstance::serverName(store).toStdString();
    // The child reports over this pipe one letter at a time: 'r' once it listens, then for each
    // connection 'g' if data arrived or 'n' if none did.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and at most one byte less than its size is copied, so the path
        // stays terminated.
        std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server, 4) != 0)
            ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        // The child stays in this loop until it is killed, so it never runs the rest of the test.
        // It answers "activated" whatever it received, so a launch that trusted the answer alone
        // would take the hand-over as done.
        for (;;) {
            const int client = ::accept(server, nullptr, nullptr);
            char buffer[1024];
            const int received = ::read(client, buffer, sizeof buffer) > 0 ? 1 : 0;
            (void)!::write(client, "activated\n", 10);
            (void)!::write(ready[1], received ? "g" : "n", 1);
            ::close(client);
        }
    }
    ::close(ready[1]); // a squatter that could not listen ends the read below
    char signal = 0;
    // Waiting for 'r' makes sure that the socket is bound and listening before the claim tries it.
    // If the child left early, the read returns 0 and the test is skipped after cleaning up.
    if (::read(ready[0], &signal, 1) != 1 || signal != 'r') {
        ::waitpid(squatter, nullptr, 0);
        ::close(ready[0]);
        ::close(held);
        qputenv("XDG_RUNTIME_DIR", previous);
        GTEST_SKIP() << "another user cannot listen here";
    }

    SingleInstance later(store);
    EXPECT_EQ(later.claim(true, std::chrono::seconds(2)), SingleInstance::Outcome::failed);
    EXPECT_TRUE(later.errorText().contains("another user")) << later.errorText().toStdString();
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    // Nothing was sent: the squatter never reported a request.
    std::string reports;
    // The loop ends when no write end of the pipe is open. The parent closed its own earlier and
    // the child has been killed and reaped, so the read cannot wait for more.
    while (::read(ready[0], &signal, 1) == 1)
        reports += signal;
    // An 'n' is allowed: the launch may connect to find out who listens, as long as it sends
    // nothing.
    EXPECT_EQ(reports.find('g'), std::string::npos) << "a request reached the other user's program";
    ::close(ready[0]);
    ::close(held);
    qputenv("XDG_RUNTIME_DIR", previous);
}

TEST(SingleInstanceTest, AStoreThatCannotBeMadeIsLeftToTheOpeningToReport) {
    QTemporaryDir directory;
    // The store's folder cannot exist where a file stands: no lock to take, the opening says why.
    const fs::path file = fs::path(directory.path().toStdString()) / "file";
    std::ofstream(file) << "x";
    SingleInstance instance(file / "purslet.sqlite");
    // Here primary means only that the launch may go on. No lock was taken and no channel is open,
    // so a caller that needs to know about the channel has to ask listening().
    EXPECT_EQ(instance.claim(true), SingleInstance::Outcome::primary);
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
    // The FIFO has no writer, so a plain blocking open for reading would wait without end. The
    // file type has to be looked at before the content is.
    ASSERT_EQ(::mkfifo(png.c_str(), 0600), 0);
    std::ofstream(svg) << "<svg garbage";
    (void)DesktopIntegration::applicationIcon(share);
    fs::remove(png);
    fs::remove(svg);
    fs::create_directory(png);
    (void)DesktopIntegration::applicationIcon(share);
    // The path has to be free again, because copy_file does not replace what already stands there.
    // The SVG was removed as well, so the PNG is the one icon file left in this folder.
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
    // An empty theme means that nothing is asked for and the choice stays with Qt or the user.
    // XDG_CURRENT_DESKTOP is a colon-separated list, so "Budgie:GNOME" counts through its second
    // entry. A portal makes a difference only for a named desktop outside Qt's own choice: sway
    // gets xdgdesktopportal with it and gtk3 without, while no desktop at all gets gtk3 even with
    // one.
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
