// A TCP forwarder on this machine that holds every chunk it forwards for a fixed time in each
// direction, as a slow link does, and counts the client's bursts: data the client sends after
// the server last sent something, each the start of one round trip.
#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>

namespace bench {

class DelayRelay {
public:
    // Listens on 127.0.0.1 and forwards each connection to `target` on 127.0.0.1. Throws
    // std::runtime_error when it cannot listen.
    DelayRelay(quint16 target, std::chrono::milliseconds oneWay);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    quint16 port() const { return port_; }
    // Client bursts since the relay started, over all its connections.
    int bursts() const { return bursts_.load(); }

private:
    void run();

    quint16 target_;
    std::chrono::milliseconds oneWay_;
    int listener_ = -1;
    int wake_[2] = {-1, -1}; // a byte written to wake_[1] stops the thread
    quint16 port_ = 0;
    std::atomic<int> bursts_{0};
    std::thread thread_;
};

} // namespace bench
