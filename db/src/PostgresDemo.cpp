// The demo database in PostgreSQL, apart from the SQLite one, so that a program that makes only
// SQLite files does not need the PostgreSQL client library.
#include "db/DemoData.h"

#include "DemoGenerator.h"
#include "PostgresDatabase.h"
#include "TableSecrets.h"
#include "db/Schema.h"

namespace db {
namespace {

// Runs `fill` inside the transaction that also creates the schema, which takes the tables away
// again on failure.
template <typename Fill> void createInPostgres(const PostgresLogin& login, Fill fill) {
    PostgresDatabase database(login);
    database.exec(QStringLiteral("BEGIN"));
    if (!login.role.isEmpty())
        database.exec(QStringLiteral("SET LOCAL ROLE ") + database.identifier(login.role));
    database.exec(schemaSql(Dialect::Postgres));
    database.exec(recordVersionSql(schemaVersion));
    database.exec(QString::fromLatin1(hideSecretTablesSql));
    fill(database);
    database.exec(QStringLiteral("COMMIT"));
}

} // namespace

void createSchema(const PostgresLogin& login) {
    createInPostgres(login, [](PostgresDatabase&) {});
}

void createDemoDatabase(const PostgresLogin& login, const DemoSize& size) {
    const DemoTables tables = generateDemoTables(size);
    createInPostgres(login, [&tables](PostgresDatabase& database) {
        for (const TableRows& table : tables)
            database.copy(table);
    });
}

} // namespace db
