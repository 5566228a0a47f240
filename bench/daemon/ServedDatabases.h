// The databases the benchmark serves: the demo data on SQLite and, when the test cluster is
// running, on PostgreSQL, each behind a daemon over tcp and one over TLS.
#pragma once

#include "DaemonRunner.h"

#include <appserver/PostgresServer.h>
#include <appserver/RemoteAppServer.h>

#include <QTemporaryDir>

#include <functional>
#include <list>
#include <memory>
#include <optional>

struct Served {
    QString backEnd; // "sqlite" or "postgres"
    quint16 tcpPort = 0;
    quint16 tlsPort = 0;
    qint64 tcpPid = 0; // the daemon behind tcpPort
    // The embedded server on the same database.
    std::function<std::shared_ptr<appserver::AppServer>()> direct;
};

class ServedDatabases {
public:
    // Throws std::runtime_error when a database or a daemon cannot be set up.
    ServedDatabases();

    const std::list<Served>& all() const { return served_; }
    const std::optional<appserver::PostgresConfig>& cluster() const { return cluster_; }

    // The benchmark's users, one for each clerk: the daemon gives one user only a part of its
    // workers, however many connections the user has.
    static constexpr int clerks = 16;

    // A client of `port` signed on as the user of clerk `clerk`, which is below `clerks`.
    static std::unique_ptr<appserver::RemoteAppServer> signedOn(quint16 port, bool tls,
                                                                int clerk = 0);
    // The user of clerk `clerk`, in company 1.
    static appserver::SignOn user(int clerk = 0);

private:
    void serve(const QString& backEnd, const QStringList& database,
               std::function<std::shared_ptr<appserver::AppServer>()> direct);

    QTemporaryDir dir_;
    std::optional<appserver::PostgresConfig> cluster_;
    std::list<DaemonProcess> daemons_;
    std::list<Served> served_;
};
