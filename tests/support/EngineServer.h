// Test fixture: the demo database on SQLite or on the PostgreSQL test cluster, as the test's
// parameter says, and an in-process server opened on it.
#pragma once

#include "Engine.h"
#include "ServerChecks.h"

#include <appserver/LocalAppServer.h>
#include <appserver/PostgresServer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class EngineServer : public ::testing::TestWithParam<Engine> {
protected:
    // Creates the demo database in a temporary file, or skips without the test cluster and
    // otherwise creates it afresh there with client statements timing out after 300 ms.
    void SetUp() override;

    bool onSqlite() const { return GetParam() == Engine::Sqlite; }
    // The server behind `server`: its bounds, statement timeout and result limit, and requests
    // for other identities.
    appserver::SessionServer& sessions() const { return server->sessions(); }
    // Another server on the same database, for the local user or for the identity of each
    // request.
    std::shared_ptr<appserver::LocalAppServer> newServer() const;
    std::shared_ptr<appserver::SessionServer> newSessions() const;

    // Runs `sql` on a connection of its own, bypassing the server. Values come back with
    // SQLite's own types, or as text (null for NULL) on PostgreSQL.
    QList<QVariantList> raw(const QString& sql) const;
    void rawExec(const QString& sql) const;
    // Every row of the tables the server could change, as text: equal before and after means
    // nothing was written.
    QString snapshot() const;

    appserver::ResultSet open(const QString& provider, const QString& sql,
                              const appserver::Params& params = {}) {
        return server->open(kServer, provider, sql, params);
    }
    QVariantMap firstAssignment() { return ::firstAssignment(*server); }

    QTemporaryDir dir;
    QString path;                     // the SQLite file
    appserver::PostgresConfig config; // the test cluster
    std::shared_ptr<appserver::LocalAppServer> server;
};
