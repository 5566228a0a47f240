/*
 * Runs the daemon binary's backup, restore and upgrade commands on either engine and looks at the
 * databases they leave. restore() sets restored and, on PostgreSQL, admin and prefix;
 * startRestoredDaemon(), restoredNumbers() and TearDown() work from these, so it has to come
 * first. Passwords pass through environment variables of the test process, which the commands
 * inherit. remake() instead replaces the fixture's own database, for example with the schema from
 * oldDatabase(), for upgrade() or refusedStart() to meet.
 */
#include "DatabaseCommands.h"

#include "OldSchema.h"
#include "PostgresFixture.h"

#include <QCoreApplication>
#include <QFile>

#include <sqlite3.h>

namespace {

// What a command says never holds a password, whatever fails.
void expectNoPassword(const CommandResult& result, const QStringList& passwords) {
    // Every text contains the empty string, so an empty password has to be passed over or the
    // check would fail each time.
    for (const QString& password : passwords)
        EXPECT_TRUE(password.isEmpty() || !result.output.contains(password))
            << result.output.toStdString();
}

} // namespace

void DatabaseCommands::TearDown() {
    // An empty user means that restore() has not set an administrator, so there is nothing to
    // drop.
    if (GetParam() != Engine::Postgres || admin.user.isEmpty())
        return;
    // Destroying the daemons kills them, which ends their sessions on the restored database before
    // it is dropped.
    daemons.clear();
    waitUntilUnused(restored, admin);
    // The database goes before the roles, since PostgreSQL refuses to drop a role that still owns
    // objects or holds privileges. IF EXISTS covers a restore that failed before making
    // everything.
    rawQuery(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(restored), admin);
    for (const char* role : {"_reader", "_writer", "_owner"})
        rawQuery(QStringLiteral("DROP ROLE IF EXISTS %1%2").arg(prefix, QLatin1String(role)),
                 admin);
}

CommandResult DatabaseCommands::backUp(const QString& file) const {
    QStringList arguments = QStringList{QStringLiteral("backup"), file} + databaseArguments();
    if (GetParam() == Engine::Postgres)
        arguments << QStringLiteral("--pg-admin") << postgres.writer;
    const CommandResult result = runDaemonCommand(arguments);
    expectNoPassword(result, {postgres.writerPassword});
    return result;
}

CommandResult DatabaseCommands::upgrade() const {
    QStringList arguments = QStringList{QStringLiteral("upgrade")} + databaseArguments();
    if (GetParam() == Engine::Postgres) {
        arguments << QStringLiteral("--pg-admin") << postgres.writer;
        qputenv("QUENDAL_PG_ADMIN_PASSWORD", postgres.writerPassword.toUtf8());
    }
    const CommandResult result = runDaemonCommand(arguments);
    // Also removes a value the caller set for backUp(), which needs it set again after an upgrade.
    // On SQLite there may be nothing to remove, which does no harm.
    qunsetenv("QUENDAL_PG_ADMIN_PASSWORD");
    expectNoPassword(result, {postgres.writerPassword});
    return result;
}

namespace {

// restore() hands these to the command for the new roles and startRestoredDaemon() signs on with
// them, so both have to use the same values.
const QByteArray kRestoredWriterPassword = "escritor-restaurado";
const QByteArray kRestoredReaderPassword = "lector-restaurado";

} // namespace

CommandResult DatabaseCommands::restore(const QString& file) {
    if (GetParam() == Engine::Sqlite) {
        // The file lies in the fixture's temporary directory and goes with it, so TearDown() has
        // no work on SQLite.
        restored = dir.filePath(QStringLiteral("restaurada.db"));
        return runDaemonCommand(
            {QStringLiteral("restore"), file, QStringLiteral("--database"), restored});
    }
    const QHash<QString, QString> cluster = testClusterVariables();
    // Signs on to the database "postgres" because the restored one does not exist yet, and because
    // a session cannot drop the database it is connected to.
    admin = {postgres.host, postgres.port.toInt(), QStringLiteral("postgres"),
             cluster.value(QStringLiteral("QUENDAL_PG_ADMIN")),
             cluster.value(QStringLiteral("QUENDAL_PG_ADMIN_PASSWORD"))};
    // The process id keeps test runs that share a cluster apart: process 4321 makes
    // restore_4321_db and restore_4321_writer. The suffixes have to agree with those in
    // startRestoredDaemon() and TearDown().
    prefix = QStringLiteral("restore_%1").arg(QCoreApplication::applicationPid());
    restored = prefix + QStringLiteral("_db");
    qputenv("QUENDAL_PG_WRITER_PASSWORD", kRestoredWriterPassword);
    qputenv("QUENDAL_PG_READER_PASSWORD", kRestoredReaderPassword);
    qputenv("QUENDAL_PG_ADMIN_PASSWORD", admin.password.toUtf8());
    const CommandResult result = runDaemonCommand(
        {QStringLiteral("restore"), file, QStringLiteral("--backend"), QStringLiteral("postgres"),
         QStringLiteral("--pg-host"), postgres.host, QStringLiteral("--pg-port"), postgres.port,
         QStringLiteral("--pg-database"), restored, QStringLiteral("--pg-writer"),
         prefix + QStringLiteral("_writer"), QStringLiteral("--pg-reader"),
         prefix + QStringLiteral("_reader"), QStringLiteral("--pg-owner"),
         prefix + QStringLiteral("_owner"), QStringLiteral("--pg-admin"), admin.user});
    for (const char* name :
         {"QUENDAL_PG_WRITER_PASSWORD", "QUENDAL_PG_READER_PASSWORD", "QUENDAL_PG_ADMIN_PASSWORD"})
        qunsetenv(name);
    expectNoPassword(result, {QString::fromUtf8(kRestoredWriterPassword),
                              QString::fromUtf8(kRestoredReaderPassword), admin.password});
    return result;
}

quint16 DatabaseCommands::startRestoredDaemon() {
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--insecure-tcp"), QStringLiteral("--workers"),
                          QStringLiteral("2")};
    if (GetParam() == Engine::Sqlite) {
        arguments << QStringLiteral("--database") << restored;
    } else {
        arguments << QStringLiteral("--backend") << QStringLiteral("postgres")
                  << QStringLiteral("--pg-host") << postgres.host << QStringLiteral("--pg-port")
                  << postgres.port << QStringLiteral("--pg-database") << restored
                  << QStringLiteral("--pg-writer") << prefix + QStringLiteral("_writer")
                  << QStringLiteral("--pg-reader") << prefix + QStringLiteral("_reader");
        qputenv("QUENDAL_PG_WRITER_PASSWORD", kRestoredWriterPassword);
        qputenv("QUENDAL_PG_READER_PASSWORD", kRestoredReaderPassword);
    }
    // The list keeps the process alive after this method returns, until TearDown() or the end of
    // the fixture.
    DaemonProcess& daemon = daemons.emplace_back();
    EXPECT_TRUE(daemon.start(arguments)) << daemon.output().toStdString();
    // start() has returned, so the daemon already has its own copy of the environment and no
    // longer needs the test's.
    qunsetenv("QUENDAL_PG_WRITER_PASSWORD");
    qunsetenv("QUENDAL_PG_READER_PASSWORD");
    // Still 0 when the start failed, since EXPECT_TRUE records the failure and goes on.
    return daemon.port();
}

QList<qint64> DatabaseCommands::restoredNumbers(const QString& sql) const {
    QList<qint64> numbers;
    if (GetParam() == Engine::Postgres) {
        // admin points to the database "postgres", so a copy is turned to the restored one.
        db::PostgresLogin login = admin;
        login.database = restored;
        // Going through double accepts text such as "5.0" as 5 and gives 0 for NULL, but whole
        // numbers beyond 2^53 may be rounded.
        for (const QVariantList& row : rawQuery(sql, login))
            numbers << qint64(row.value(0).toDouble());
        return numbers;
    }
    sqlite3* connection = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    EXPECT_EQ(
        sqlite3_open_v2(restored.toUtf8().constData(), &connection, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(connection, sql.toUtf8().constData(), -1, &statement, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(connection);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        numbers << qint64(sqlite3_column_double(statement, 0));
    // The loop ends on an error as well as after the last row; only SQLITE_DONE means that the
    // rows are complete.
    EXPECT_EQ(step, SQLITE_DONE) << sqlite3_errmsg(connection);
    // The statement goes first, since sqlite3_close() refuses to close a connection with
    // statements left.
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return numbers;
}

QString DatabaseCommands::refusedStart() {
    DaemonProcess daemon;
    // False comes after an exit or after ten seconds without the listening line; in the second
    // case the destructor kills the daemon on return. Port 0 rules out a refusal because of a port
    // in use.
    EXPECT_FALSE(daemon.start(databaseArguments() + QStringList{QStringLiteral("--port"),
                                                                QStringLiteral("0"),
                                                                QStringLiteral("--insecure-tcp")}));
    return daemon.output();
}

void DatabaseCommands::remake(const QString& sql, bool demo) const {
    if (GetParam() == Engine::Postgres) {
        // Here the database itself stays and only its tables go, dropped by the writer.
        dropAllTables(writerOf(postgres));
        if (demo)
            db::createDemoDatabase(writerOf(postgres));
    } else {
        // The empty suffix stands for the database file itself. The log and its index go too,
        // since SQLite could otherwise take an old log for part of the new file. No daemon may be
        // serving the file: it would keep the deleted one open.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(database + suffix);
        if (demo)
            db::createDemoDatabase(database);
    }
    // Without demo this is what creates the SQLite file, so the permissions can only be set
    // afterwards.
    writeDirectly(sql);
    // The daemon serves a file closed to others, as init makes it.
    if (GetParam() == Engine::Sqlite)
        QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner);
}

QString DatabaseCommands::oldDatabase() const {
    if (GetParam() == Engine::Sqlite)
        return databaseBeforeHistory(false);
    // arg() applies to the REVOKE text alone, so a percent sign in the schema's SQL is left as it
    // is.
    return databaseBeforeHistory(true) +
           QStringLiteral("; REVOKE ALL ON GN_USUAR, GN_USEMP FROM PUBLIC, %1")
               .arg(postgres.reader);
}

void DatabaseCommands::addAna() const {
    // The ANA that SetUp() added went with the former tables. This one gets company 1 only, not 1
    // and 2.
    const CommandResult added = runDaemonCommand(
        databaseArguments() + QStringList{QStringLiteral("--add-user"), QStringLiteral("ANA"),
                                          QStringLiteral("--companies"), QStringLiteral("1")},
        kPassword.toUtf8() + '\n');
    EXPECT_EQ(added.exitCode, 0) << added.output.toStdString();
}
