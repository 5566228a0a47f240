// What one statement through the daemon is measured against: a libpq prepared statement to the
// same PostgreSQL, and a bare TCP ping-pong of a message of the same size.
#pragma once

#include <appserver/PostgresServer.h>

#include "pq/Connect.h"

#include <thread>

// Shows the reader's server process `pid` the rows of `company` (its entry for the row
// security, keyed by its server's start time and the process), as the daemon does for its own.
void showCompany(const appserver::PostgresConfig& config, int pid, const QByteArray& company);

// The company of a key read by its key, prepared once on a reader's connection, then run as
// often as asked.
class PreparedSelect {
public:
    // Throws std::runtime_error when the connection or the prepare fails.
    PreparedSelect(const appserver::PostgresConfig& config, int company);
    // Runs it `times` times; false when a run did not return the one row of that company.
    bool run(int times);

private:
    pq::Connection connection_;
    QByteArray company_;
};

// An echo server on loopback TCP and its client, Nagle's algorithm off on both ends.
class PingPong {
public:
    explicit PingPong(int messageSize);
    ~PingPong();
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    // Sends `times` messages, waiting for each one's echo; false when an echo went wrong.
    bool run(int times);

private:
    int size_;
    int client_ = -1;
    std::thread echo_;
};
