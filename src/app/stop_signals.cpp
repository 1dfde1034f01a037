/*
 * Turns stop signals into a call made by the Qt event loop through a pipe: the handler writes a
 * byte, and a notifier on the read end drains the pipe and calls stop.
 */
#include "app/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace sondrel {

namespace {

int signalPipe[2] = {-1, -1};

// Only a write to the pipe: the one thing a signal handler may safely do here.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

void InstallStopSignals(QObject* context, const std::function<void()>& stop) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [stop] {
        char buffer[16];
        // Draining every byte makes several signals that arrive together give a single stop; the
        // non-blocking read ends the loop once the pipe is empty.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        stop();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

}  // namespace sondrel
