// Test fixture: demo data in the test cluster's database and a PostgreSQL server opened on it.
#pragma once

#include "ServerChecks.h"
#include "TestCluster.h"

#include <appserver/LocalAppServer.h>

#include <QHash>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Runs `sql` on a connection of its own; values come back as text (null for NULL).
QList<QVariantList> rawQuery(const QString& sql, const db::PostgresLogin& login);
// Waits up to five seconds until no session uses `database`: those of a daemon that has just
// exited take a moment to end on the server.
void waitUntilUnused(const QString& database, const db::PostgresLogin& login);

class PostgresFixture : public ::testing::Test {
protected:
    // Skips the test when there is no test cluster; otherwise drops every table, creates the
    // demo database and opens a server whose client statements time out after 300 ms.
    void SetUp() override;

    // Leaves the test database without tables, as the writer who owns them.
    void dropAllTables() const;
    db::PostgresLogin writerLogin() const;
    db::PostgresLogin readerLogin() const;
    // The test cluster's superuser on the test database; an empty user when it has none.
    db::PostgresLogin adminLogin() const;
    std::shared_ptr<appserver::LocalAppServer> newServer() const;

    // Runs `sql` on a connection of its own, bypassing the server; values come back as text
    // (null for NULL).
    QList<QVariantList> raw(const QString& sql) const { return raw(sql, writerLogin()); }
    static QList<QVariantList> raw(const QString& sql, const db::PostgresLogin& login);
    // Every row of the tables the server could change, as text: equal before and after means
    // nothing was written.
    QString snapshot() const;

    appserver::ResultSet open(const QString& provider, const QString& sql,
                              const appserver::Params& params = {}) {
        return server->open(kServer, provider, sql, params);
    }
    // A stored assignment of company 1 with a size, as the client holds it.
    QVariantMap firstAssignment() { return ::firstAssignment(*server); }

    appserver::PostgresConfig config;
    std::shared_ptr<appserver::LocalAppServer> server;
};
