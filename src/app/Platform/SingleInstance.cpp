#include "Platform/SingleInstance.h"

#include "Support/UserDirectories.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace purslet {
namespace {

constexpr qsizetype longestRequest = 600;
constexpr qsizetype longestToken = 512;
const QByteArray activateWord = QByteArrayLiteral("activate");
const QByteArray activatedReply = QByteArrayLiteral("activated\n");

// Every spelling of one store (relative, through a symbolic link) names the same file.
std::filesystem::path resolved(const std::filesystem::path& store) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(store, error);
    const auto canonical = std::filesystem::weakly_canonical(error ? store : absolute, error);
    return error ? store : canonical;
}

QString qPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The store's folder, made the way the store makes it (owner only) when it is missing.
bool createDirectories(const std::filesystem::path& directory) {
    return !createPrivateDirectories(directory);
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path store, QObject* parent)
    : QObject(parent), m_store(resolved(store)) {}

SingleInstance::~SingleInstance() {
    // The socket goes first, so a launch that finds the lock free never finds a dead socket
    // of ours in its way.
    m_server.reset();
    m_lock.reset();
}

QString SingleInstance::lockFilePath(const std::filesystem::path& store) {
    return qPath(resolved(store)) + QStringLiteral(".lock");
}

QString SingleInstance::serverName(const std::filesystem::path& store) {
    const QByteArray digest =
        QCryptographicHash::hash(qPath(resolved(store)).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    const QString name = QStringLiteral("purslet-") + QString::fromLatin1(digest);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return QString::fromLocal8Bit(runtime) + QLatin1Char('/') + name;
    return name + QLatin1Char('-') + QString::number(::getuid());
}

std::optional<QByteArray> SingleInstance::parseActivation(const QByteArray& line) {
    if (line == activateWord)
        return QByteArray();
    if (!line.startsWith(activateWord + ' '))
        return std::nullopt;
    const QByteArray token = line.mid(activateWord.size() + 1);
    if (token.isEmpty() || token.size() > longestToken)
        return std::nullopt;
    for (const char c : token) {
        if (c < 0x21 || c > 0x7e)
            return std::nullopt;
    }
    return token;
}

QByteArray SingleInstance::activationRequest(const QByteArray& token) {
    if (!parseActivation(activateWord + ' ' + token))
        return activateWord + '\n';
    return activateWord + ' ' + token + '\n';
}

bool SingleInstance::listening() const {
    return m_server && m_server->isListening();
}

SingleInstance::Outcome SingleInstance::claim(bool mayHandOver, std::chrono::milliseconds patience) {
    const QString lockPath = lockFilePath(m_store);
    if (!createDirectories(m_store.parent_path())) {
        m_error = QStringLiteral("Could not create the folder of the store %1: %2")
                      .arg(qPath(m_store.parent_path()), QString::fromLocal8Bit(std::strerror(errno)));
        return Outcome::failed;
    }
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Held for the life of the process: never stale by age, only when its process is gone.
    m_lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return Outcome::primary;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("Could not lock the store: %1 cannot be created (%2).")
                          .arg(lockPath, m_lock->error() == QLockFile::PermissionError
                                             ? QStringLiteral("no permission")
                                             : QStringLiteral("unknown error"));
            return Outcome::failed;
        }
        qint64 pid = 0;
        QString host, application;
        (void)m_lock->getLockInfo(&pid, &host, &application);
        if (!mayHandOver) {
            m_error = QStringLiteral("The store %1 is open in another Purslet window (process %2).")
                          .arg(qPath(m_store))
                          .arg(pid);
            return Outcome::failed;
        }
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (sendActivation(left))
            return Outcome::handedOver;
        if (deadline.hasExpired()) {
            m_error =
                QStringLiteral("The store %1 is open in another Purslet window (process %2), which did not "
                               "answer; close it, or remove %3 if no such process runs.")
                    .arg(qPath(m_store))
                    .arg(pid)
                    .arg(lockPath);
            return Outcome::failed;
        }
        // The holder may still be starting (lock taken, socket not yet listening).
        QThread::msleep(50);
    }
}

void SingleInstance::listen() {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_store);
    if (!m_server->listen(name)) {
        // We hold the lock, so a socket of that name was left by a process that died.
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return; // the app runs; later launches are told the window does not answer
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > longestRequest)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(longestRequest).trimmed();
        const auto token = parseActivation(line);
        if (!token) {
            socket->abort();
            return;
        }
        emit activationRequested(*token);
        socket->write(activatedReply);
        socket->disconnectFromServer();
    });
}

bool SingleInstance::sendActivation(std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    socket.connectToServer(serverName(m_store));
    // Connecting fails at once while nobody listens; once connected, a holder still loading
    // its store answers when its event loop starts, so the reply is awaited to the deadline.
    if (!socket.waitForConnected(int(std::min<qint64>(deadline.remainingTime(), 1000))))
        return false;
    socket.write(activationRequest(qgetenv("XDG_ACTIVATION_TOKEN")));
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return false;
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= activatedReply.size()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    return reply == activatedReply;
}

} // namespace purslet
