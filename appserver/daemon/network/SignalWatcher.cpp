/*
 * Carries SIGTERM, SIGINT and SIGHUP from a signal handler into the Qt event loop. The handler
 * only writes one byte to a socket pair, since write() is async-signal-safe and emitting a Qt
 * signal is not. The notifier then reads that byte in the event loop and emits the matching
 * signal.
 */
#include "network/SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace appserver::daemon {
namespace {

int pipeEnds[2] = {-1, -1}; // the handler writes to [0], the notifier reads [1]

// One byte a signal: H for SIGHUP, T for the others.
extern "C" void onSignal(int signal) {
    const char byte = signal == SIGHUP ? 'H' : 'T';
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeEnds) != 0)
        throw std::runtime_error("socketpair failed");
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(pipeEnds[1], &byte, 1) != 1)
            return;
        if (byte == 'H')
            emit reloadRequested();
        else
            emit terminationRequested();
    });
    // Installed last, once the socket pair and the notifier exist, so that the handler never finds
    // the ends still at -1.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

SignalWatcher::~SignalWatcher() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    // Deleted by hand, before the descriptor it watches is closed; the QObject parent would do it
    // only after this body.
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

} // namespace appserver::daemon
