// The demo database in PostgreSQL, apart from the SQLite one, so that a program that makes only
// SQLite files does not need the PostgreSQL client library.
#include "db/DemoData.h"

#include "DemoGenerator.h"
#include "PostgresDatabase.h"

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
    // The sign-on tables hold password hashes, and the history is read only through the server,
    // for the user's own companies: only their owner may reach them, whatever default
    // privileges would hand out.
    database.exec(QStringLiteral(
        "REVOKE ALL ON GN_USUAR, GN_USEMP, GN_HISTO FROM PUBLIC; "
        "DO $$ DECLARE g record; BEGIN "
        "FOR g IN SELECT DISTINCT grantee FROM information_schema.role_table_grants "
        "WHERE table_name IN ('gn_usuar', 'gn_usemp', 'gn_histo') AND grantee NOT IN "
        "(current_user, 'PUBLIC') LOOP "
        "EXECUTE format('REVOKE ALL ON gn_usuar, gn_usemp, gn_histo FROM %I', g.grantee); "
        "END LOOP; END $$"));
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
