// The daemon's settings as its command line and configuration file give them: which one wins,
// where the passwords may come from, and the operator's message for each setting refused.
#include "configuration/Config.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using appserver::daemon::Command;
using appserver::daemon::ConfigError;
using appserver::daemon::parseCommand;

// The parser expects the program name as the first argument, as in a real command line, so it is
// added here.
Command parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("quendal-appserver"));
    return parseCommand(arguments);
}

// Turns a refusal into its text so that cases can be compared as strings. An accepted command
// gives a marker in parentheses, and exceptions other than ConfigError pass through and fail the
// test.
QString refusalOf(const QStringList& arguments) {
    try {
        parse(arguments);
    } catch (const ConfigError& error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("(accepted)");
}

// A complete PostgreSQL command line that is accepted as it stands, so a case that adds one option
// to it is refused for that option alone.
const QStringList kPostgres{
    QStringLiteral("--backend"),   QStringLiteral("postgres"),    QStringLiteral("--pg-database"),
    QStringLiteral("quendal"),     QStringLiteral("--pg-writer"), QStringLiteral("escritor"),
    QStringLiteral("--pg-reader"), QStringLiteral("lector"),      QStringLiteral("--insecure-tcp")};

TEST(ConfigTest, EachSettingRefusedSaysWhatIsWrongAndWhatItMustBe) {
    const QString tcp = QStringLiteral("--insecure-tcp");
    const QString database = QStringLiteral("--database");
    // Each case is valid except for the one setting under test, because a second mistake could
    // produce another message first. Limits are tried just outside or well beyond the range: 0
    // workers where 1 is the least, port 70000 where 65535 is the most. Two hosts allow one port
    // or two, so three are refused with the expected number, 2, in the message.
    const struct {
        QStringList arguments;
        QString refusal;
    } cases[] = {
        {{database, QStringLiteral("q.db"), tcp, QStringLiteral("--port"), QStringLiteral("70000")},
         QStringLiteral("port debe ser un número entre 0 y 65535, no «70000».")},
        {{database, QStringLiteral("q.db"), tcp, QStringLiteral("--workers"), QStringLiteral("0")},
         QStringLiteral("workers debe ser un número entre 1 y 1024, no «0».")},
        {{database, QStringLiteral("q.db"), tcp, QStringLiteral("--listen"),
          QStringLiteral("10.0.0.1")},
         QStringLiteral("--insecure-tcp sólo escucha en una dirección local (127.0.0.1 o ::1), "
                        "no en 10.0.0.1.")},
        {{database, QStringLiteral("q.db")},
         QStringLiteral("Faltan el certificado y la clave TLS (certificate, key); sin TLS sólo se "
                        "admite --insecure-tcp en una dirección local.")},
        {{QStringLiteral("--backend"), QStringLiteral("oracle"), tcp},
         QStringLiteral("Motor de base de datos desconocido: oracle (se admiten sqlite y "
                        "postgres).")},
        {{tcp}, QStringLiteral("Falta la opción database.")},
        {kPostgres + QStringList{QStringLiteral("--pg-host"), QStringLiteral("a,,b")},
         QStringLiteral("pg-host debe ser un servidor o varios separados por comas, no «a,,b».")},
        {kPostgres + QStringList{QStringLiteral("--pg-host"), QStringLiteral("a,b"),
                                 QStringLiteral("--pg-port"), QStringLiteral("1,2,3")},
         QStringLiteral("pg-port debe tener un puerto para todos los servidores de pg-host o uno "
                        "para cada uno (2), no 3.")},
        {kPostgres + QStringList{QStringLiteral("--pg-readers"), QStringLiteral("standby")},
         QStringLiteral("pg-readers debe ser primary o prefer-standby, no «standby».")},
        {kPostgres + QStringList{QStringLiteral("--pg-port"), QStringLiteral("5432,x")},
         QStringLiteral("pg-port debe ser un número entre 1 y 65535, o uno por servidor separados "
                        "por comas, no «5432,x».")},
        {{QStringLiteral("frobnicate")},
         QStringLiteral("Orden desconocida: frobnicate (se admiten init, backup, restore y "
                        "upgrade).")},
        {{QStringLiteral("backup")},
         QStringLiteral("Falta el archivo de la copia: quendal-appserver backup ARCHIVO.")},
        {{QStringLiteral("upgrade"), QStringLiteral("de-más")},
         QStringLiteral("Argumentos de más: de-más")},
        {{database, QStringLiteral("q.db"), tcp, QStringLiteral("--demo")},
         QStringLiteral("--demo sólo vale con init.")},
    };
    // Whole messages are compared, so any change of wording has to be made here as well.
    for (const auto& c : cases)
        EXPECT_EQ(refusalOf(c.arguments), c.refusal)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
    // A password never comes from the command line, where other users could read it.
    EXPECT_NE(refusalOf(kPostgres + QStringList{QStringLiteral("--pg-writer-password"),
                                                QStringLiteral("secreto")}),
              QStringLiteral("(accepted)"));
}

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The environment belongs to the whole process, and a value left behind would override the
    // file's password in later tests. This runs even when a test fails halfway.
    void TearDown() override { qunsetenv("QUENDAL_PG_WRITER_PASSWORD"); }

    QString write(const QByteArray& text, QFile::Permissions permissions) {
        // The name is the same on every call within a test, so a new file replaces the earlier one
        // and the older path then leads to the new text.
        const QString path = dir.filePath(QStringLiteral("appserver.conf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing flushes the text to disk before the parser reads it.
        file.close();
        // Set explicitly, because the permissions a new file gets depend on the process's umask,
        // and a rewritten file keeps those of the call before.
        EXPECT_TRUE(file.setPermissions(permissions));
        return path;
    }

    QTemporaryDir dir;
};

// Gives 3 workers so that the command line has something to override, and a single port that
// serves both hosts.
const QByteArray kSettings = "# the office's database\n"
                             "backend = postgres\n"
                             "pg-host = primario,reserva\n"
                             "pg-port = 5433\n"
                             "pg-database = quendal\n"
                             "pg-writer = escritor\n"
                             "pg-writer-password = del-archivo\n"
                             "pg-reader = lector\n"
                             "pg-reader-password = lectura\n"
                             "pg-readers = prefer-standby\n"
                             "statement-timeout = 2500\n"
                             "workers = 3\n";

TEST_F(ConfigFileTest, TheCommandLineWinsOverTheFileAndTheEnvironmentOverTheFilesPassword) {
    // Only the owner may read it; with passwords inside, wider permissions would be refused before
    // any value could be checked.
    const QString path = write(kSettings, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList arguments{QStringLiteral("--config"),
                                path,
                                QStringLiteral("--workers"),
                                QStringLiteral("5"),
                                QStringLiteral("--insecure-tcp"),
                                QStringLiteral("--port"),
                                QStringLiteral("0")};
    const Command fromFile = parse(arguments);
    const auto& config = fromFile.config;
    EXPECT_EQ(config.database.kind, QStringLiteral("postgres"));
    EXPECT_EQ(config.database.postgres.host, QStringLiteral("primario,reserva"));
    EXPECT_EQ(config.database.postgres.port, QStringLiteral("5433"));
    EXPECT_EQ(config.database.postgres.readers, appserver::PostgresConfig::Readers::PreferStandby);
    EXPECT_EQ(config.database.postgres.writerPassword, QStringLiteral("del-archivo"));
    EXPECT_EQ(config.database.postgres.readerPassword, QStringLiteral("lectura"));
    // One setting in milliseconds reaches two places: the daemon's own limit and the one for the
    // PostgreSQL connections.
    EXPECT_EQ(config.statementTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(config.database.postgres.statementTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(config.workers, 5);
    // Zero is the lowest port allowed and must come through as given, not be taken for a missing
    // value.
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.alias, QStringLiteral("quendal"));
    // Without an order such as init or backup none of these is set.
    EXPECT_FALSE(fromFile.users || fromFile.initDatabase || fromFile.task);

    // Leaving out pg-readers means reading from the primary.
    EXPECT_EQ(parse(kPostgres).config.database.postgres.readers,
              appserver::PostgresConfig::Readers::Primary);

    // Set only after the first parse, so the same arguments and file give the file's password
    // before and the environment's now. This also shows that the variable is read on each parse.
    qputenv("QUENDAL_PG_WRITER_PASSWORD", "del-entorno");
    EXPECT_EQ(parse(arguments).config.database.postgres.writerPassword,
              QStringLiteral("del-entorno"));
}

TEST_F(ConfigFileTest, AFileOthersCanReadMayNotHoldPasswordsNorUnknownSettings) {
    // The same settings as in the test above, now readable by others; only the permission can
    // cause the refusal.
    const QString open = write(kSettings, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // The path appears twice in the message, and one arg call fills both places because it
    // replaces every occurrence of the same marker.
    EXPECT_EQ(refusalOf({QStringLiteral("--config"), open, QStringLiteral("--insecure-tcp")}),
              QStringLiteral("%1 guarda contraseñas y otros usuarios pueden leerlo o cambiarlo: "
                             "quíteles el permiso (chmod 600 %1).")
                  .arg(open));
    // Private to its owner, so the unknown name is the only thing left to refuse.
    const QString unknown =
        write("database = q.db\nclave-maestra = x\n", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(refusalOf({QStringLiteral("--config"), unknown, QStringLiteral("--insecure-tcp")}),
              QStringLiteral("Opción desconocida en %1: clave-maestra").arg(unknown));
    // Without a password the file may be readable by others.
    const QString plain = write("database = q.db\n", QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ReadGroup | QFile::ReadOther);
    // Getting a value back is itself proof of acceptance, since a refused setting would raise
    // here.
    EXPECT_EQ(parse({QStringLiteral("--config"), plain, QStringLiteral("--insecure-tcp")})
                  .config.database.file,
              QStringLiteral("q.db"));
}

} // namespace
