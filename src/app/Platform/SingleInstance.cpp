#include "Platform/SingleInstance.h"

#include "Localization/L10n.h"
#include "Store/ModelContainer.h"
#include "Support/UserDirectories.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace purslet {
namespace {

constexpr qsizetype longestRequest = 8192;
constexpr qsizetype longestToken = 512;
const QByteArray activateWord = QByteArrayLiteral("activate");
const QByteArray openWord = QByteArrayLiteral("open");
const QByteArray activatedReply = QByteArrayLiteral("activated\n");

std::filesystem::path absolutePath(const std::filesystem::path& path) {
    std::error_code error;
    const auto result = std::filesystem::absolute(path, error);
    return error ? path : result;
}

QString qPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool validToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > longestToken)
        return false;
    for (const char c : token) {
        if (c < 0x21 || c > 0x7e)
            return false;
    }
    return true;
}

// The user id of the process at the other end of a connected local socket, and its pid.
bool peerCredentials(qintptr descriptor, uid_t& uid, qint64& pid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 ||
        ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    uid = credentials.uid;
    pid = credentials.pid;
    return true;
}

// The short name of a running process ("purslet"), or empty.
std::string processName(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A sentence of the string tables with its "%@" (the store's path) and "%lld" (a process id)
// filled in.
QString sentence(const char* key, const std::filesystem::path& store, qint64 pid,
                 const std::string& program = {}) {
    QString text = QString::fromStdString(L10n::t(key));
    text.replace(QStringLiteral("%lld"), QString::number(pid));
    text.replace(QStringLiteral("%2$@"), QString::fromStdString(program));
    text.replace(QStringLiteral("%@"), qPath(store));
    return text;
}

// A folder of this user's alone in the temporary directory for the channel, when there is no
// runtime directory; empty when it cannot be made or is someone else's.
QString privateTemporaryFolder() {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    const auto folder = base / ("purslet-" + std::to_string(::getuid()));
    (void)::mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return qPath(folder);
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path store, QObject* parent)
    : QObject(parent), m_store(absolutePath(store)) {}

SingleInstance::~SingleInstance() {
    // The socket goes first, so a launch that finds the lock free never finds a dead socket
    // of ours in its way.
    m_server.reset();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void SingleInstance::setFileToOpen(std::optional<std::filesystem::path> file) {
    m_fileToOpen = file ? std::optional(absolutePath(*file)) : std::nullopt;
}

QString SingleInstance::serverName(const std::filesystem::path& store) {
    struct stat info {};
    if (::stat(store.c_str(), &info) != 0)
        return {};
    const QString name = QStringLiteral("purslet-%1-%2")
                             .arg(qulonglong(info.st_dev), 0, 16)
                             .arg(qulonglong(info.st_ino), 0, 16);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return QString::fromLocal8Bit(runtime) + QLatin1Char('/') + name;
    const QString folder = privateTemporaryFolder();
    if (!folder.isEmpty())
        return folder + QLatin1Char('/') + name;
    // Qt's own fallback, in the shared temporary folder: the peer check keeps it safe.
    return name + QLatin1Char('-') + QString::number(::getuid());
}

qint64 SingleInstance::lockHolder(const std::filesystem::path& store) {
    struct stat info {};
    if (::stat(store.c_str(), &info) != 0)
        return 0;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; waiting requests have "->".
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, where;
        if (!(fields >> number >> kind >> advisory >> mode >> pid >> where) || kind != "FLOCK")
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        if (major == ::major(info.st_dev) && minor == ::minor(info.st_dev) && inode == info.st_ino)
            return std::strtoll(pid.c_str(), nullptr, 10);
    }
    return 0;
}

std::optional<SingleInstance::Request> SingleInstance::parseRequest(const QByteArray& line) {
    const QList<QByteArray> words = line.split(' ');
    Request request;
    qsizetype tokenAt = 1;
    if (words.value(0) == openWord) {
        if (words.size() < 2 || words[1].isEmpty())
            return std::nullopt;
        for (const char c : words[1]) {
            if (c < 0x21 || c > 0x7e)
                return std::nullopt;
        }
        const QString path = QUrl::fromPercentEncoding(words[1]);
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
            return std::nullopt;
        request.fileToOpen = path;
        tokenAt = 2;
    } else if (words.value(0) != activateWord) {
        return std::nullopt;
    }
    if (words.size() > tokenAt + 1)
        return std::nullopt;
    if (words.size() == tokenAt + 1) {
        if (!validToken(words[tokenAt]))
            return std::nullopt;
        request.activationToken = words[tokenAt];
    }
    return request;
}

QByteArray SingleInstance::request(const QByteArray& token, const std::optional<std::filesystem::path>& fileToOpen) {
    QByteArray line = activateWord;
    if (fileToOpen)
        line = openWord + ' ' + QUrl::toPercentEncoding(qPath(absolutePath(*fileToOpen)), "/");
    if (validToken(token))
        line += ' ' + token;
    return line + '\n';
}

std::optional<QByteArray> SingleInstance::parseActivation(const QByteArray& line) {
    const auto parsed = parseRequest(line);
    if (!parsed || parsed->fileToOpen)
        return std::nullopt;
    return parsed->activationToken;
}

QByteArray SingleInstance::activationRequest(const QByteArray& token) {
    return request(token);
}

bool SingleInstance::listening() const {
    return m_server && m_server->isListening();
}

SingleInstance::Outcome SingleInstance::claim(bool mayHandOver, std::chrono::milliseconds patience) {
    // The store is made here when missing, so that there is a file to lock; a store that cannot
    // be made is reported by the opening that follows, with the window's notice.
    try {
        ModelContainer::createIfMissing(m_store);
    } catch (...) {
    }
    const QDeadlineTimer deadline(patience);
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(m_store.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return Outcome::primary; // nothing to hold; the opening says why
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return Outcome::primary;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The name must still be that file (an empty file may have been replaced by a new
            // store meanwhile): else lock the file it names now.
            struct stat named {};
            if (::stat(m_store.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                named.st_ino == opened.st_ino) {
                m_lockFd = fd;
                listen(serverName(m_store));
                return Outcome::primary;
            }
            ::close(fd);
            if (attempt < 5)
                continue;
            return Outcome::primary;
        }
        const int lockError = errno;
        ::close(fd);
        if (lockError != EWOULDBLOCK && lockError != EINTR)
            return Outcome::primary; // a file system without locks: nothing better to do

        qint64 pid = lockHolder(m_store);
        if (!mayHandOver) {
            m_error = sentence("The store %@ is open in another Purslet window (process %lld).", m_store, pid);
            return Outcome::failed;
        }
        // A process that is not ours holds the file: no use waiting for it to answer.
        const std::string program = pid > 0 ? processName(pid) : std::string();
        if (!program.empty() && !program.starts_with("purslet")) {
            m_error = sentence("The store %@ is in use by another program (%2$@, process %lld). Close "
                               "it, then start Purslet again.",
                               m_store, pid, program);
            return Outcome::failed;
        }
        const QString name = serverName(m_store);
        qint64 peer = 0;
        switch (sendRequest(name, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)), peer)) {
        case Contact::answered:
            return Outcome::handedOver;
        case Contact::foreign:
            m_error = sentence("The store %@ is open in another window (process %lld), but the channel to "
                               "it belongs to another user, so nothing was sent. Switch to that window, "
                               "or close it and start Purslet again.",
                               m_store, pid);
            return Outcome::failed;
        case Contact::noAnswer:
            break;
        }
        if (deadline.hasExpired()) {
            m_error = sentence("The store %@ is open in another Purslet window (process %lld), which "
                                   "does not answer, perhaps in another session. Switch to that window or "
                                   "close it, then start Purslet again.",
                                   m_store, pid);
            return Outcome::failed;
        }
        // The holder may still be starting (lock taken, socket not yet listening).
        QThread::msleep(50);
    }
}

void SingleInstance::listen(const QString& name) {
    if (name.isEmpty())
        return;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // We hold the lock, so a socket of that name in our own folder was left by a process
        // that died. One we cannot remove (another user's) stays; later launches see it is
        // not ours and say so.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    uid_t uid = 0;
    qint64 pid = 0;
    if (!peerCredentials(socket->socketDescriptor(), uid, pid) || uid != ::getuid()) {
        socket->abort();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > longestRequest)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(longestRequest).trimmed();
        const auto request = parseRequest(line);
        if (!request) {
            socket->abort();
            return;
        }
        emit activationRequested(request->activationToken);
        if (request->fileToOpen)
            emit fileOpenRequested(*request->fileToOpen);
        socket->write(activatedReply);
        socket->disconnectFromServer();
    });
}

SingleInstance::Contact SingleInstance::sendRequest(const QString& name, std::chrono::milliseconds timeout,
                                                    qint64& peerPid) {
    if (name.isEmpty())
        return Contact::noAnswer;
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(name);
    // Connecting fails at once while nobody listens; once connected, a holder still loading
    // its store answers when its event loop starts, so the reply is awaited to the deadline.
    if (!socket.waitForConnected(int(std::min<qint64>(deadline.remainingTime(), 1000))))
        return Contact::noAnswer;
    uid_t uid = 0;
    if (!peerCredentials(socket.socketDescriptor(), uid, peerPid) || uid != ::getuid()) {
        socket.abort();
        return Contact::foreign;
    }
    socket.write(request(qgetenv("XDG_ACTIVATION_TOKEN"), m_fileToOpen));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Contact::noAnswer;
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= activatedReply.size()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    return reply == activatedReply ? Contact::answered : Contact::noAnswer;
}

} // namespace purslet
