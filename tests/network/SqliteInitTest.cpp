// quendal-appserver init on SQLite: a new file with the schema, or with demo data, that takes
// users at once; an existing file is never overwritten.
#include "DaemonRunner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// The number of rows of `table`, read without the daemon.
int rows(const QString& path, const char* table) {
    sqlite3* db = nullptr;
    // Without the create flag a missing file stays missing and the open fails. The prepare below
    // then fails too, so the count stays at -1.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    // A table name cannot be bound as a parameter, hence the concatenation.
    const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
    // -1 means that the table could not be read, which keeps a missing table apart from an empty
    // one.
    int count = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    // The statement goes first: sqlite3_close() refuses to close a connection that still has one.
    // Finalizing null, after a failed prepare, does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

TEST(SqliteInitTest, CreatesTheSchemaOrTheDemoDataAndTakesUsersAtOnce) {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("vacia.sqlite"));
    const QString demo = dir.filePath(QStringLiteral("demo.sqlite"));
    const CommandResult schema =
        runDaemonCommand({QStringLiteral("init"), QStringLiteral("--database"), empty});
    ASSERT_EQ(schema.exitCode, 0) << schema.output.toStdString();
    EXPECT_TRUE(schema.output.contains(QStringLiteral("Base de datos %1 creada.").arg(empty)))
        << schema.output.toStdString();
    // 0 and not -1: the tables are there, without rows.
    EXPECT_EQ(rows(empty, "GN_EMPRE"), 0);
    EXPECT_EQ(rows(empty, "RL_EMTAL"), 0);

    const CommandResult filled = runDaemonCommand(
        {QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--database"), demo});
    ASSERT_EQ(filled.exitCode, 0) << filled.output.toStdString();
    EXPECT_GT(rows(demo, "GN_EMPRE"), 0);
    EXPECT_GT(rows(demo, "RL_EMTAL"), 0);

    // A user's companies must exist: the demo database has them, the empty one none yet.
    const auto addAna = [](const QString& path) {
        // No init here: the same file is used as init left it. The password is passed apart from
        // the arguments, ended by a newline.
        return runDaemonCommand({QStringLiteral("--database"), path, QStringLiteral("--add-user"),
                                 QStringLiteral("ANA"), QStringLiteral("--companies"),
                                 QStringLiteral("1")},
                                "clave-de-ana\n");
    };
    const CommandResult added = addAna(demo);
    EXPECT_EQ(added.exitCode, 0) << added.output.toStdString();
    // ANA is the only user, so the demo data brings none of its own.
    EXPECT_EQ(rows(demo, "GN_USUAR"), 1);
    const CommandResult refused = addAna(empty);
    // A well-formed command that the data refuses ends with 1; wrong usage, tested further down,
    // ends with 2.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("La empresa 1 no existe")))
        << refused.output.toStdString();
}

TEST(SqliteInitTest, AnExistingFileIsNeverOverwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quendal.sqlite"));
    ASSERT_EQ(
        runDaemonCommand({QStringLiteral("init"), QStringLiteral("--database"), path}).exitCode, 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    // open() fails on a QFile that is still open, and reopening it later reads from the first byte
    // again.
    file.close();
    // With --demo this time: had the file been written anew, it would hold rows that the first
    // init did not put there, and its hash would differ.
    const CommandResult again = runDaemonCommand(
        {QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--database"), path});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains(QStringLiteral("ya existe"))) << again.output.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), before);
}

TEST(SqliteInitTest, EachCommandTakesOnlyItsOwnOptionsAndArguments) {
    QTemporaryDir dir;
    // Put before the arguments of each case, so the third one runs as "--database DIR/x.db
    // --pg-admin a --insecure-tcp". The path comes last in the list, where the final check takes
    // it from.
    const QStringList database{QStringLiteral("--database"), dir.filePath(QStringLiteral("x.db"))};
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--demo"), QStringLiteral("--insecure-tcp")}, "--demo sólo vale con init"},
        {{QStringLiteral("upgrade"), QStringLiteral("--pg-owner"), QStringLiteral("o")},
         "--pg-owner y --reset-passwords sólo valen con init y restore"},
        {{QStringLiteral("--pg-admin"), QStringLiteral("a"), QStringLiteral("--insecure-tcp")},
         "--pg-admin y --pg-admin-host sólo valen con init, backup, restore y upgrade"},
        {{QStringLiteral("backup")}, "Falta el archivo de la copia"},
        {{QStringLiteral("upgrade"), QStringLiteral("de-mas")}, "Argumentos de más: de-mas"},
        {{QStringLiteral("respaldo")}, "Orden desconocida: respaldo"},
    };
    // The trace adds the arguments to a failure's message, which would otherwise not tell which
    // case of the loop it was.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.join(QLatin1Char(' ')).toStdString());
        const CommandResult misplaced = runDaemonCommand(database + test.arguments);
        EXPECT_EQ(misplaced.exitCode, 2);
        // The expected texts hold accented letters, so they are decoded as UTF-8.
        EXPECT_TRUE(misplaced.output.contains(QString::fromUtf8(test.says)))
            << misplaced.output.toStdString();
    }
    // Checked once after all the cases: none of them got as far as creating the database.
    EXPECT_FALSE(QFileInfo::exists(database.last()));
}

} // namespace
