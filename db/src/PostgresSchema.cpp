// The schema's versions on PostgreSQL, apart from SQLite's, so that a program that works only on
// SQLite files does not need the PostgreSQL client library.
#include "PostgresDatabase.h"
#include "SchemaSteps.h"
#include "TableSecrets.h"

namespace db {

using namespace steps;

SchemaState readSchemaState(const PostgresLogin& login) {
    PostgresDatabase database(login);
    return stateOf(database, postgresTablesSql);
}

SchemaUpgrade upgradeSchema(const PostgresLogin& login, const QStringList& alsoRun) {
    PostgresDatabase database(login);
    // Everything up to COMMIT is one transaction, so an error thrown on the way leaves neither
    // half a schema nor a version recorded for it.
    database.exec(QStringLiteral("BEGIN"));
    // PostgreSQL folds unquoted names to lower case, hence 'gn_empre'; with no such table the
    // column has no rows and value(0) gives an empty text.
    const QString owner =
        database
            .column(QStringLiteral("SELECT tableowner FROM pg_catalog.pg_tables WHERE schemaname "
                                   "= current_schema() AND tablename = 'gn_empre'"))
            .value(0);
    if (owner.isEmpty())
        throw std::runtime_error(QStringLiteral("La base de datos %1 no es de Quendal: no tiene la "
                                                "tabla GN_EMPRE.")
                                     .arg(login.database)
                                     .toStdString());
    // LOCAL ends with the transaction, so this must follow BEGIN; tables created below then belong
    // to the same owner as the old ones.
    database.exec(QStringLiteral("SET LOCAL ROLE ") + database.identifier(owner));
    const SchemaUpgrade done = upgrade(database, Dialect::Postgres, postgresTablesSql);
    // Comes after the upgrade, which may just have created GN_HISTO, one of the tables named here.
    database.exec(QString::fromLatin1(hideSecretTablesSql));
    for (const QString& statement : alsoRun)
        database.exec(statement);
    database.exec(QStringLiteral("COMMIT"));
    return done;
}

} // namespace db
