/*
 * Picks SQLite or PostgreSQL at each step by the test's parameter. Set-up records where the
 * database is, in `path` or in `config`, and the other methods go by that one alone, so set-up
 * must have run first. Servers are opened on that place, while raw statements reach the same
 * database without passing through a server.
 */
#include "EngineServer.h"

#include "PostgresFixture.h"
#include "RawSqlite.h"

#include <appserver/SqliteServer.h>

void EngineServer::SetUp() {
    if (onSqlite()) {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("quendal.db"));
        db::createDemoDatabase(path);
    } else {
        const auto cluster = testCluster();
        // Skipping returns from here at once, so `server` stays null; googletest then leaves out
        // the test's body.
        if (!cluster)
            GTEST_SKIP() << "No PostgreSQL test server (see tests/support/PostgresFixture.h)";
        config = *cluster;
        // Set before newServer() runs, because the server is opened from `config`.
        config.statementTimeout = std::chrono::milliseconds(300);
        resetDemoDatabase(config);
    }
    server = newServer();
}

std::shared_ptr<appserver::LocalAppServer> EngineServer::newServer() const {
    return std::make_shared<appserver::LocalAppServer>(newSessions());
}

std::shared_ptr<appserver::SessionServer> EngineServer::newSessions() const {
    return onSqlite() ? appserver::openSqliteServer(path) : appserver::openPostgresServer(config);
}

QList<QVariantList> EngineServer::raw(const QString& sql) const {
    return onSqlite() ? sqliteQuery(path, sql) : rawQuery(sql, writerOf(config));
}

void EngineServer::rawExec(const QString& sql) const {
    if (onSqlite())
        sqliteExec(path, sql);
    else
        rawQuery(sql, writerOf(config));
}

// A query without rows adds an empty text, since value(0) falls back to a default.
QString EngineServer::snapshot() const {
    // and the schema's version on SQLite, its tables on PostgreSQL
    const QString schema =
        onSqlite() ? QStringLiteral("PRAGMA user_version")
                   : QStringLiteral("SELECT string_agg(tablename, ',' ORDER BY tablename) "
                                    "FROM pg_tables WHERE schemaname = 'public'");
    return tableSnapshot([this](const QString& sql) { return raw(sql); }) +
           raw(schema).value(0).value(0).toString();
}
