// Debian's pgbouncer in session mode in front of the test cluster, started for the benchmark:
// the peer of a server in the middle is libpq one hop further from the same PostgreSQL.
#pragma once

#include <appserver/PostgresServer.h>

#include "pq/Connect.h"

#include <QProcess>
#include <QTemporaryDir>

class Pooler {
public:
    // Starts it on a free loopback port for the database and both roles of `cluster`. Throws
    // std::runtime_error when pgbouncer is missing or does not take connections.
    explicit Pooler(const appserver::PostgresConfig& cluster);
    ~Pooler();
    Pooler(const Pooler&) = delete;
    Pooler& operator=(const Pooler&) = delete;

    // A connection through it as `user`; throws std::runtime_error when it fails.
    pq::Connection connect(const QString& user, const QString& password) const;

private:
    appserver::PostgresConfig cluster_;
    QTemporaryDir dir_;
    quint16 port_ = 0;
    QProcess process_;
};
