#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>

class QQuickWindow;

namespace purslet {

// A timing log of the running window for the interaction benchmarks, on only when the
// environment names a file in PURSLET_FRAME_LOG. One line per event, each with the monotonic
// clock in microseconds (CLOCK_MONOTONIC, the clock a driver script reads too):
//   key <us> <key code>     a key press reached the application
//   frame <us>              a frame of the window was swapped onto the screen
//   stall <us> <ms>         the interface thread did not come back to its event loop for <ms>
//                           (a heartbeat timer of 4 ms late by 8 ms or more), ending at <us>
//   loaded <us>             the whole store is in
// A stall is a frame the user waited for, whether or not anything was drawn in it.
class FrameLog : public QObject {
    Q_OBJECT

  public:
    // Null unless the environment asks for the log (or the file cannot be written).
    static std::unique_ptr<FrameLog> fromEnvironment(QQuickWindow* window);
    ~FrameLog() override;
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    void mark(const char* what);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FrameLog(std::FILE* file, QQuickWindow* window);
    void beat();
    void write(const char* what, long long extra = -1);

    std::FILE* m_file;
    QTimer m_heartbeat;
    QElapsedTimer m_sinceBeat;
    quint64 m_lastKeyTimestamp = 0;
};

} // namespace purslet
