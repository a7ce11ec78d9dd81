#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace purslet {

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, a closed terminal) end the app
// the way closing its window does: the event loop quits, so the window geometry is written
// and the store's lock and socket are released. The handler only writes a byte to a pipe;
// the quit happens on the main thread.
class QuitSignals : public QObject {
  public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

  private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace purslet
