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
class QLockFile;

namespace purslet {

// One process per store. The process that opens a store holds a lock file beside it for its
// whole life and listens on a local socket named for the store; a later launch on the same
// store asks that process to bring its window to the front instead of opening the store a
// second time (two processes on one store would hand out the same record ids).
class SingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class Outcome {
        primary,    // this process holds the store; run
        handedOver, // the process holding the store raised its window; exit 0
        failed,     // neither; errorText() says why, exit non-zero
    };

    explicit SingleInstance(std::filesystem::path store, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the store's lock (a lock left by a process that no longer runs is taken over), or,
    // when `mayHandOver`, asks the holder to raise its window, waiting up to `patience` for a
    // holder that is still starting to answer. Call once.
    [[nodiscard]] Outcome claim(bool mayHandOver,
                                std::chrono::milliseconds patience = std::chrono::seconds(10));
    [[nodiscard]] const QString& errorText() const { return m_error; }
    // True while this process listens for later launches.
    [[nodiscard]] bool listening() const;

    [[nodiscard]] static QString lockFilePath(const std::filesystem::path& store);
    // The local socket for a store: in $XDG_RUNTIME_DIR (the user's own directory) when there
    // is one, else a per-user name in the temporary directory. Equal for every spelling of
    // one store's path (relative, through symbolic links).
    [[nodiscard]] static QString serverName(const std::filesystem::path& store);
    // The request a later launch sends: "activate", then a space and the launcher's activation
    // token when it has one. nullopt for anything else; an empty token for none.
    [[nodiscard]] static std::optional<QByteArray> parseActivation(const QByteArray& line);
    [[nodiscard]] static QByteArray activationRequest(const QByteArray& token);

  signals:
    // A later launch asked for the window; `activationToken` is empty or the launcher's token.
    void activationRequested(const QByteArray& activationToken);

  private:
    void listen();
    bool sendActivation(std::chrono::milliseconds timeout);
    void serve(QLocalSocket* socket);

    std::filesystem::path m_store;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QString m_error;
};

} // namespace purslet
