/*
 * Backs up, restores or upgrades the configured database, on SQLite by working on its file and on
 * PostgreSQL through the administrator's login. runDatabaseTask() sets the file permissions and
 * picks the task, which chooses the engine itself. Restore and upgrade then open the database as
 * the daemon would, so their success message appears only once that has worked. Failures leave as
 * exceptions.
 */
#include "administration/DatabaseTasks.h"

#include "administration/PostgresSetUp.h"
#include "administration/PostgresTools.h"
#include "configuration/ServedDatabase.h"

#include <appserver/PostgresServer.h>
#include <db/Schema.h>
#include <db/SqliteCopy.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>

namespace appserver::daemon {
namespace {

PostgresAdmin adminOf(const DatabaseTask& task) {
    return {task.admin.admin, task.admin.adminHost, task.admin.adminPassword};
}

QString versionOf(const db::SchemaState& state) {
    return state.version ? QStringLiteral("versión %1 del esquema").arg(*state.version)
                         : QStringLiteral("sin versión del esquema registrada");
}

void say(const QString& text) {
    std::printf("%s\n", qPrintable(text));
}

// The tables every Quendal database has, or a refusal naming those it lacks.
void requireQuendalTables(const db::SchemaState& state, const QString& database) {
    if (const QStringList lost = db::lostTables(state); !lost.isEmpty())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("%1 no es una base de datos de Quendal: le faltan las tablas "
                                   "%2.")
                        .arg(database, lost.join(QStringLiteral(", "))));
}

void backUp(const DatabaseConfig& config, const DatabaseTask& task) {
    // An absolute path keeps its meaning in messages and for the tools, whatever their working
    // folder.
    const QString file = QFileInfo(task.file).absoluteFilePath();
    db::SchemaState state;
    if (isSqlite(config)) {
        db::copySqliteDatabase(sqlitePath(config), file);
        // Here the version is read from the finished copy; on PostgreSQL it comes from the source
        // before the dump, since an archive cannot be queried.
        state = db::readSchemaState(file);
    } else {
        // A plain name cannot be mistaken by pg_dump for a connection string, which --dbname also
        // accepts.
        requireName(QStringLiteral("la base de datos"), config.postgres.database);
        const db::PostgresLogin login = adminLogin(config.postgres, adminOf(task));
        state = db::readSchemaState(login);
        requireQuendalTables(state, config.postgres.database);
        // pg_dump would overwrite the file, and the removal below would delete a copy that was
        // there before.
        if (QFileInfo::exists(file))
            throw Error(Error::Kind::Duplicate,
                        QStringLiteral("El archivo %1 ya existe; no se sobrescribe.").arg(file));
        // One snapshot of the whole database; GN_LECTO's rows are the sessions of the servers
        // running now.
        try {
            // Only the rows of gn_lecto are left out; its definition is still dumped, so a
            // restored database has the table.
            runPostgresTool(QStringLiteral("pg_dump"), login,
                            {QStringLiteral("--format=custom"), QStringLiteral("--file"), file,
                             QStringLiteral("--exclude-table-data=gn_lecto"),
                             QStringLiteral("--dbname"), login.database});
        } catch (...) {
            // A partial dump could pass for a good copy, and would make the next attempt fail as a
            // duplicate.
            QFile::remove(file);
            throw;
        }
    }
    say(QStringLiteral("Copia de seguridad de %1 guardada en %2 (%3).")
            .arg(describe(config), file, versionOf(state)));
}

// The restored database holds this program's version of the schema: a copy of an older one is
// brought up to date as upgrade would, before the grants that name every table. On PostgreSQL
// the copy's row security is made again for the new tables.
void restore(const DatabaseConfig& config, const DatabaseTask& task) {
    const QString file = QFileInfo(task.file).absoluteFilePath();
    // Checked before setUpPostgres() creates any role or database for a copy that is not there.
    if (!QFileInfo(file).isFile())
        throw Error(Error::Kind::NotFound, QStringLiteral("No existe la copia %1.").arg(file));
    db::SchemaUpgrade done;
    if (isSqlite(config)) {
        done = db::restoreSqliteDatabase(file, sqlitePath(config));
    } else {
        // setUpPostgres() creates the roles and the empty database, runs the callback to fill it,
        // then adds row security and grants. If the callback throws a std::runtime_error, it drops
        // the new database.
        setUpPostgres(
            config.postgres, task.admin.owner, adminOf(task),
            [&](const db::PostgresLogin& login) {
                // `login.role` is the new owner, so with --no-owner the tables belong to it and
                // not to the roles named in the copy. The copy's grants are skipped too, as
                // setUpPostgres() gives those for the configured roles. The single transaction
                // leaves no half-restored tables.
                runPostgresTool(QStringLiteral("pg_restore"), login,
                                {QStringLiteral("--role"), login.role, QStringLiteral("--no-owner"),
                                 QStringLiteral("--no-privileges"),
                                 QStringLiteral("--single-transaction"),
                                 QStringLiteral("--exit-on-error"), QStringLiteral("--dbname"),
                                 login.database, file});
                // Runs inside the callback because the table grants that follow cover only the
                // tables existing by then.
                done = db::upgradeSchema(login, {postgresRowSecurityRemoval()});
            },
            task.admin.resetPasswords);
    }
    // What the daemon checks before it serves.
    openServer(config);
    // On PostgreSQL a failure in these checks comes after setUpPostgres() has returned, so the
    // restored database is kept.
    openUsers(config);
    // With schema version 5, a copy from 5 is reported as just that version, one from 3 as brought
    // up from 3 to 5. An empty `from` never equals a number, so it takes the wording for an
    // unrecorded version.
    say(QStringLiteral("Base de datos %1 restaurada de %2 (%3).")
            .arg(describe(config), file,
                 done.from == db::schemaVersion
                     ? QStringLiteral("versión %1 del esquema").arg(db::schemaVersion)
                     : QStringLiteral("copia %1, puesta al día a la versión %2")
                           .arg(done.from ? QStringLiteral("de la versión %1").arg(*done.from)
                                          : QStringLiteral("sin versión del esquema registrada"))
                           .arg(db::schemaVersion)));
}

void upgrade(const DatabaseConfig& config, const DatabaseTask& task) {
    // upgradePostgres() signs on as the writer and the reader before it changes anything, so a
    // wrong password stops the task with the schema untouched.
    const db::SchemaUpgrade done = isSqlite(config)
                                       ? db::upgradeSchema(sqlitePath(config))
                                       : upgradePostgres(config.postgres, adminOf(task));
    openServer(config);
    openUsers(config);
    // `from` is the version found before the upgrade, so equality means the schema was already
    // current.
    if (done.from == db::schemaVersion) {
        say(QStringLiteral("La base de datos %1 ya tiene la versión %2 del esquema; no hubo nada "
                           "que poner al día.")
                .arg(describe(config))
                .arg(db::schemaVersion));
        return;
    }
    say(QStringLiteral("Base de datos %1 puesta al día: de %2 a la versión %3%4.")
            .arg(describe(config), done.from ? QStringLiteral("la versión %1").arg(*done.from)
                                             : QStringLiteral("un esquema sin versión registrada"))
            .arg(db::schemaVersion)
            .arg(done.created.isEmpty() ? QString()
                                        : QStringLiteral(", con las tablas nuevas %1")
                                              .arg(done.created.join(QStringLiteral(", ")))));
}

} // namespace

// The umask must be set before any task creates a file: a file asked for with mode 0666 gets 0600.
// It holds for the whole process from then on, and child processes inherit it.
void runDatabaseTask(const DatabaseConfig& config, const DatabaseTask& task) {
    ::umask(077);
    switch (task.kind) {
    case DatabaseTask::Kind::Backup:
        backUp(config, task);
        return;
    case DatabaseTask::Kind::Restore:
        restore(config, task);
        return;
    case DatabaseTask::Kind::Upgrade:
        upgrade(config, task);
        return;
    }
}

} // namespace appserver::daemon
