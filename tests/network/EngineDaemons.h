// Test fixture: the demo database on SQLite or on the PostgreSQL test cluster, as the test's
// parameter says, with user ANA (companies 1 and 2) and any number of daemons serving it over
// unencrypted loopback TCP.
#pragma once

#include "DaemonRunner.h"
#include "Engine.h"

#include <appserver/PostgresServer.h>
#include <appserver/RemoteAppServer.h>
#include <db/DemoData.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <list>
#include <memory>

class EngineDaemons : public ::testing::TestWithParam<Engine> {
protected:
    static inline const QString kPassword = QStringLiteral("Clave-Secreta-Ñ1");

    // Skips on PostgreSQL when there is no test cluster.
    void SetUp() override;

    // Starts one more daemon with four workers and `extra` arguments, which prevail, over TLS
    // with the test certificate or else over loopback TCP; its port.
    quint16 startDaemon(const QStringList& extra = {}, bool tls = false);
    // A client of the daemon on `port` signed on as `user` (by default ANA) in company 1.
    std::unique_ptr<appserver::RemoteAppServer>
    signedOn(quint16 port, bool tls = false, const QString& user = QStringLiteral("ANA"));
    // Adds a user with kPassword and `companies`.
    void addUser(const QString& user, const QString& companies = QStringLiteral("1,2"));
    // An in-process server on the same database, to see what the daemons stored.
    std::shared_ptr<appserver::AppServer> direct() const;
    // Runs `sql` on the database itself, past every server.
    void writeDirectly(const QString& sql) const;
    // The test cluster's superuser, who sees every session's snapshot; an empty user when it has
    // none.
    db::PostgresLogin administrator() const;
    // Whether a transaction of the daemons holds back what the engine would clean up: the whole
    // log's checkpoint on SQLite, VACUUM on PostgreSQL (a reader's session with a snapshot, as
    // the administrator sees it).
    bool cleanUpHeldBack() const;
    // Runs quendal-appserver on the database with `arguments`, to its end.
    CommandResult command(const QStringList& arguments, const QByteArray& input = {}) const;

    // --database FILE on SQLite, --config FILE on PostgreSQL.
    QStringList databaseArguments() const;

    QTemporaryDir dir;
    std::list<DaemonProcess> daemons;
    QString database; // the SQLite file, or the PostgreSQL configuration file
    appserver::PostgresConfig postgres;
};
