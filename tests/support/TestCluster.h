// The PostgreSQL test cluster that scripts/postgres-test-server.sh starts, for tests and
// benchmarks: where it is and a fresh demo database in it.
#pragma once

#include <appserver/PostgresServer.h>
#include <db/DemoData.h>

#include <QHash>

#include <optional>

// The test cluster as scripts/postgres-test-server.sh describes it: the KEY=VALUE lines of the
// file named by QUENDAL_PG_ENV_FILE, or else the variables QUENDAL_PG_HOST, _PORT, _DB, _WRITER,
// _WRITER_PASSWORD, _READER, _READER_PASSWORD, _ADMIN and _ADMIN_PASSWORD; nothing when neither
// is there.
QHash<QString, QString> testClusterVariables();
std::optional<appserver::PostgresConfig> testCluster();

// The writer of `config`, who owns the tables.
db::PostgresLogin writerOf(const appserver::PostgresConfig& config);
// Leaves the test database without tables. Throws std::runtime_error.
void dropAllTables(const db::PostgresLogin& owner);
// Drops every table of the test database and creates the demo database again. Throws
// std::runtime_error.
void resetDemoDatabase(const appserver::PostgresConfig& config);

// Writes the daemon's configuration file for `config`, passwords included, readable by its owner
// only. Throws std::runtime_error.
void writeDaemonConfig(const QString& path, const appserver::PostgresConfig& config);
