#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace purslet {

// One process per store. The process that opens a store holds an flock on the store file itself
// for its whole life (the kernel drops it with the process, so a lock nobody holds is free) and
// listens on a local socket named by the file's device and inode, so every name of one file (a
// symbolic link, a hard link, a relative path) finds the same owner. A later launch on the same
// file asks that process to bring its window to the front, or to open a file, instead of opening
// the store a second time (two processes on one store would hand out the same record ids). Each
// side checks that the other is a process of the same user (SO_PEERCRED) before reading or
// sending anything.
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Outcome {
        primary,    // this process holds the store (or there is no store file to hold); run
        handedOver, // the process holding the store raised its window; exit 0
        failed,     // neither; errorText() says why, exit non-zero
    };

    explicit SingleInstance(std::filesystem::path store, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // A file the later launch asks the holder to open (sent with "open" instead of "activate").
    void setFileToOpen(std::optional<std::filesystem::path> file);

    // Makes the store when there is none (so there is a file to lock) and locks it, or, when
    // `mayHandOver`, asks the holder to raise its window, waiting up to `patience` for a holder
    // that is still starting to answer. A store that cannot be made or opened is not this
    // class's to report: the opening that follows says why. Call once.
    [[nodiscard]] Outcome claim(bool mayHandOver,
                                std::chrono::milliseconds patience = std::chrono::seconds(10));
    [[nodiscard]] const QString& errorText() const { return m_error; }
    // True while this process listens for later launches.
    [[nodiscard]] bool listening() const;

    // The local socket for a store file: in $XDG_RUNTIME_DIR (the user's own directory) when
    // there is one, else in a folder of this user's in the temporary directory. Named by the
    // file's device and inode; empty when the file does not exist.
    [[nodiscard]] static QString serverName(const std::filesystem::path& store);
    // The process holding the flock on `store` (read from /proc/locks), or 0.
    [[nodiscard]] static qint64 lockHolder(const std::filesystem::path& store);

    // The requests a later launch sends: "activate", then a space and the launcher's activation
    // token when it has one; or "open <percent-encoded absolute path>", then the token likewise.
    struct Request {
        QByteArray activationToken;     // empty for none
        std::optional<QString> fileToOpen; // set for "open"
        bool operator==(const Request&) const = default;
    };
    // nullopt for anything that is not one of those.
    [[nodiscard]] static std::optional<Request> parseRequest(const QByteArray& line);
    [[nodiscard]] static QByteArray request(const QByteArray& token,
                                            const std::optional<std::filesystem::path>& fileToOpen = {});
    // The "activate" request alone: the token, empty for none; nullopt for anything else.
    [[nodiscard]] static std::optional<QByteArray> parseActivation(const QByteArray& line);
    [[nodiscard]] static QByteArray activationRequest(const QByteArray& token);

  signals:
    // A later launch asked for the window; `activationToken` is empty or the launcher's token.
    void activationRequested(const QByteArray& activationToken);
    // A later launch asked this process to open a file (after raising the window).
    void fileOpenRequested(const QString& path);

  private:
    enum class Contact { answered, noAnswer, foreign };
    void listen(const QString& name);
    Contact sendRequest(const QString& name, std::chrono::milliseconds timeout, qint64& peerPid);
    void serve(QLocalSocket* socket);

    std::filesystem::path m_store;
    std::optional<std::filesystem::path> m_fileToOpen;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
    QString m_error;
};

} // namespace purslet
