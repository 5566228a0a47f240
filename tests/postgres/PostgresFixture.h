// Test fixture: demo data in the test cluster's database and a PostgreSQL server opened on it.
#pragma once

#include <appserver/PostgresServer.h>
#include <db/DemoData.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

inline const QString kServer = QStringLiteral("QRlEmtal.QRlEmtalDmr");

// The test cluster as scripts/postgres-test-server.sh describes it: the KEY=VALUE lines of the
// file named by QUENDAL_PG_ENV_FILE, or else the variables QUENDAL_PG_HOST, _PORT, _DB, _WRITER,
// _WRITER_PASSWORD, _READER and _READER_PASSWORD; nothing when neither is there.
std::optional<appserver::PostgresConfig> testCluster();

// The writer of `config`, who owns the tables.
db::PostgresLogin writerOf(const appserver::PostgresConfig& config);
// Runs `sql` on a connection of its own; values come back as text (null for NULL).
QList<QVariantList> rawQuery(const QString& sql, const db::PostgresLogin& login);
// Drops every table of the test database and creates the demo database again.
void resetDemoDatabase(const appserver::PostgresConfig& config);

class PostgresFixture : public ::testing::Test {
protected:
    // Skips the test when there is no test cluster; otherwise drops every table, creates the
    // demo database and opens a server whose client statements time out after 300 ms.
    void SetUp() override;

    // Leaves the test database without tables, as the writer who owns them.
    void dropAllTables() const;
    db::PostgresLogin writerLogin() const;
    db::PostgresLogin readerLogin() const;
    std::shared_ptr<appserver::AppServer> newServer() const;

    // Runs `sql` on a connection of its own, bypassing the server; values come back as text
    // (null for NULL).
    QList<QVariantList> raw(const QString& sql) const { return raw(sql, writerLogin()); }
    QList<QVariantList> raw(const QString& sql, const db::PostgresLogin& login) const;
    // Every row of the tables the server could change, as text: equal before and after means
    // nothing was written.
    QString snapshot() const;

    appserver::ResultSet open(const QString& provider, const QString& sql,
                              const appserver::Params& params = {}) {
        return server->open(kServer, provider, sql, params);
    }
    // A stored assignment of company 1 with a size, as the client holds it.
    QVariantMap firstAssignment();

    appserver::PostgresConfig config;
    std::shared_ptr<appserver::AppServer> server;
};

// The columns and values of a result's first row, by column name.
QVariantMap firstRow(const appserver::ResultSet& result);

// Expects `statement` to throw appserver::Error of `kind`; returns its message.
template <typename Statement> QString errorOf(appserver::Error::Kind kind, Statement statement) {
    try {
        statement();
    } catch (const appserver::Error& error) {
        EXPECT_EQ(int(error.kind()), int(kind)) << error.message().toStdString();
        return error.message();
    }
    ADD_FAILURE() << "no appserver::Error was thrown";
    return {};
}
