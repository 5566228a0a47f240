/*
 * Decides whether a database's schema can be used, can be upgraded or is beyond help, and upgrades
 * SQLite files. The tables found in a database are compared with those parsed out of the current
 * schema's own SQL, so that text is the one list of what must exist. A missing table counts as
 * lost only if no version after the recorded one adds it. The upgrade template in SchemaSteps.h
 * relies on these functions for both engines, and refuses through beyondUpgrade before it writes
 * anything.
 */
#include "db/Schema.h"

#include "SchemaSteps.h"
#include "SqliteFile.h"

#include <QRegularExpression>

namespace db {
namespace {

const QString upgradeAdvice =
    QStringLiteral("póngala al día con «quendal-appserver upgrade» (antes, guarde una copia con "
                   "«quendal-appserver backup ARCHIVO»)");

} // namespace

namespace steps {

// The tables that `version` added to the schema before it. Version 1, the first that records
// itself, added the history and the versions to the schema that came before.
QStringList addedBy(int version) {
    if (version == 1)
        return {QStringLiteral("GN_HISTO"), QStringLiteral("GN_VERSI")};
    // A version that adds no tables needs no entry: upgrade then only records its number.
    return {};
}

// `version` itself is left out: for 0, which stands for a database without a recorded version, the
// loop starts at 1 and takes in GN_HISTO and GN_VERSI.
QStringList addedSince(int version) {
    QStringList added;
    for (int later = version + 1; later <= schemaVersion; ++later)
        added += addedBy(later);
    return added;
}

// The statements of the current schema, comments taken out, one an item.
QStringList schemaStatements(Dialect dialect) {
    // Comments go before the split, as a semicolon inside one would cut a statement in two.
    // Neither step looks at quotes, so no literal in the schema may hold "--" or a semicolon.
    static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
    QStringList statements;
    for (const QString& statement : schemaSql(dialect).remove(comment).split(QLatin1Char(';'))) {
        if (!statement.trimmed().isEmpty())
            statements.append(statement.trimmed());
    }
    return statements;
}

// The table that a CREATE TABLE or CREATE INDEX statement is about.
QString tableOf(const QString& statement) {
    static const QRegularExpression created(
        QStringLiteral("^CREATE\\s+(?:TABLE\\s+(\\w+)|INDEX\\s+\\w+\\s+ON\\s+(\\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    // The table name lands in group 1 for CREATE TABLE and in group 2 for CREATE INDEX, where it
    // follows ON. Other statements give an empty text, which upgrade matches to no table.
    const QRegularExpressionMatch match = created.match(statement);
    return match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
}

// The SQLite text stands for both engines, so both dialects must declare the same tables. Names
// are put in capitals because lostTables and upgrade compare them, case included, with the names
// in addedBy.
QStringList schemaTables() {
    QStringList tables;
    for (const QString& statement : schemaStatements(Dialect::Sqlite)) {
        if (statement.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
            tables.append(tableOf(statement).toUpper());
    }
    return tables;
}

QStringList missingTables(const SchemaState& state) {
    QStringList missing;
    for (const QString& table : schemaTables()) {
        // PostgreSQL lists its tables in lower case, so gn_empre has to match GN_EMPRE.
        if (!state.tables.contains(table, Qt::CaseInsensitive))
            missing.append(table);
    }
    return missing;
}

// The refusal of a database that upgrade cannot bring up to date; empty when it can.
QString beyondUpgrade(const SchemaState& state) {
    if (state.version && *state.version > schemaVersion)
        return QStringLiteral("La base de datos tiene la versión %1 del esquema, más nueva que la "
                              "%2 de este programa: use una versión de Quendal que la conozca; "
                              "«quendal-appserver upgrade» sólo pone al día versiones anteriores.")
            .arg(*state.version)
            .arg(schemaVersion);
    // stateOf turns an empty version text into 0, so a GN_VERSI without a usable number is refused
    // here rather than treated as a database from before versions.
    if (state.version && *state.version < 1)
        return QStringLiteral("La base de datos registra una versión desconocida del esquema "
                              "(%1); «quendal-appserver upgrade» no la puede poner al día.")
            .arg(*state.version);
    if (const QStringList lost = lostTables(state); !lost.isEmpty())
        return QStringLiteral("A la base de datos le faltan las tablas %1, que toda versión del "
                              "esquema tiene: restáurela de una copia con «quendal-appserver "
                              "restore»; «quendal-appserver upgrade» no las puede crear.")
            .arg(lost.join(QStringLiteral(", ")));
    return {};
}

} // namespace steps

using namespace steps;

// A database without a version may lack GN_HISTO and GN_VERSI, since upgrade creates them; one at
// version 1 that lacks GN_HISTO has lost it, as addedSince(1) no longer names it.
QStringList lostTables(const SchemaState& state) {
    QStringList lost = missingTables(state);
    for (const QString& table : addedSince(state.version.value_or(0)))
        lost.removeAll(table);
    return lost;
}

SchemaState readSchemaState(const QString& sqlitePath) {
    SqliteFile file(sqlitePath, SqliteFile::Open::Existing);
    return stateOf(file, sqliteTablesSql);
}

// An empty result means the database can be used as it is. What upgrade cannot mend is reported
// first, so the advice to run it is given only where it can help.
QString schemaRefusal(const SchemaState& state) {
    if (const QString refusal = beyondUpgrade(state); !refusal.isEmpty())
        return refusal;
    const QStringList missing = missingTables(state);
    if (state.version == schemaVersion && missing.isEmpty())
        return {};
    // Only the version table is missing, so the message speaks of the unrecorded version and not
    // of an older schema.
    if (!state.version && missing == QStringList{QStringLiteral("GN_VERSI")})
        return QStringLiteral("La base de datos no registra la versión de su esquema: %1.")
            .arg(upgradeAdvice);
    return QStringLiteral("La base de datos es de una versión anterior del esquema%1: %2.")
        .arg(missing.isEmpty() ? QString()
                               : QStringLiteral(" (le faltan las tablas %1)")
                                     .arg(missing.join(QStringLiteral(", "))),
             upgradeAdvice);
}

// Adds a row and changes none, so the table keeps one for each version that upgrade passes
// through.
QString recordVersionSql(int version) {
    return QStringLiteral(
               "INSERT INTO GN_VERSI (NUM_VERS, FEC_VERS) VALUES (%1, CURRENT_TIMESTAMP)")
        .arg(version);
}

SchemaUpgrade upgradeSchema(const QString& sqlitePath) {
    SqliteFile file(sqlitePath, SqliteFile::Open::Existing);
    // IMMEDIATE takes the write lock before the state is read, so no other process can change the
    // schema between that reading and the first CREATE. If something throws, the file closes
    // without COMMIT and SQLite rolls back.
    file.exec(QStringLiteral("BEGIN IMMEDIATE"));
    const SchemaUpgrade done = upgrade(file, Dialect::Sqlite, sqliteTablesSql);
    file.exec(QStringLiteral("COMMIT"));
    return done;
}

} // namespace db
