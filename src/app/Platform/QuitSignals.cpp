/*
 * Turns termination signals into a normal event loop quit: the handler writes to a pipe, and a
 * notifier on its read end calls quit(). The pipe is shared by the whole process, so only one
 * instance may exist at a time.
 */
#include "Platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace purslet {
namespace {

int quitPipe[2] = {-1, -1};
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onQuitSignal(int) {
    const char byte = 1;
    // Async-signal-safe; a full pipe already has a quit waiting.
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // Without a pipe no handler is installed, and the signals keep their former effect.
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [] {
        char bytes[16];
        // Empties the pipe, so several signals cause one quit; the read end is non-blocking, so
        // the loop ends once nothing is left.
        while (::read(quitPipe[0], bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
    // Handlers go first, then the notifier, then the descriptors, so neither is left using a
    // closed pipe.
    for (const int signal : quitSignals)
        ::signal(signal, SIG_DFL);
    m_notifier.reset();
    for (int& end : quitPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace purslet
