#include "FrameLog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <ctime>

namespace purslet {

namespace {

constexpr int heartbeatMilliseconds = 4;
// Beats later than this are logged: short enough that the longest one logged is the longest
// wait of the interface thread whenever that comes near a frame (16 ms).
constexpr qint64 stallMilliseconds = 2 * heartbeatMilliseconds;

long long monotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

} // namespace

std::unique_ptr<FrameLog> FrameLog::fromEnvironment(QQuickWindow* window) {
    const QByteArray path = qgetenv("PURSLET_FRAME_LOG");
    if (path.isEmpty() || !window)
        return nullptr;
    std::FILE* file = std::fopen(path.constData(), "w");
    if (!file)
        return nullptr;
    return std::unique_ptr<FrameLog>(new FrameLog(file, window));
}

FrameLog::FrameLog(std::FILE* file, QQuickWindow* window) : m_file(file) {
    // Line-buffered: a driver reads the log while the app runs.
    std::setvbuf(m_file, nullptr, _IOLBF, 0);
    connect(window, &QQuickWindow::frameSwapped, this, [this] { write("frame"); }, Qt::DirectConnection);
    QCoreApplication::instance()->installEventFilter(this);
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    m_heartbeat.setInterval(heartbeatMilliseconds);
    connect(&m_heartbeat, &QTimer::timeout, this, &FrameLog::beat);
    m_sinceBeat.start();
    m_heartbeat.start();
}

FrameLog::~FrameLog() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    std::fclose(m_file);
}

void FrameLog::mark(const char* what) {
    write(what);
}

bool FrameLog::eventFilter(QObject* /*watched*/, QEvent* event) {
    // One press reaches the filter several times: as the shortcut check before anything
    // (a matched shortcut is never delivered as a press), then for the window and each item it
    // is sent to. They share the window system's timestamp: the first of them is the press.
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && key->timestamp() != m_lastKeyTimestamp) {
            m_lastKeyTimestamp = key->timestamp();
            write("key", key->key());
        }
    }
    return false;
}

void FrameLog::beat() {
    const qint64 waited = m_sinceBeat.restart();
    if (waited > stallMilliseconds)
        write("stall", waited);
}

void FrameLog::write(const char* what, long long extra) {
    if (extra >= 0)
        std::fprintf(m_file, "%s %lld %lld\n", what, monotonicMicroseconds(), extra);
    else
        std::fprintf(m_file, "%s %lld\n", what, monotonicMicroseconds());
}

} // namespace purslet
