// Turns SIGTERM and SIGINT into a Qt signal in the event loop of the main thread.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace appserver::daemon {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Only one may exist: it owns the process's handlers of both signals.
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier* notifier_;
};

} // namespace appserver::daemon
