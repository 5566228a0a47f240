// Turns SIGTERM and SIGINT, and SIGHUP, into Qt signals in the event loop of the main thread.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace appserver::daemon {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Only one may exist: it owns the process's handlers of the three signals.
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminationRequested();
    void reloadRequested(); // SIGHUP

private:
    QSocketNotifier* notifier_;
};

} // namespace appserver::daemon
