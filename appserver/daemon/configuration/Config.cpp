/*
 * Turns the command line, an optional configuration file and a few environment variables into one
 * checked Command, or throws ConfigError with a text for the operator. Settings from both sources
 * meet in one hash of strings keyed by setting name, the file first and the command line over it,
 * and the hash is then converted to typed fields. The settings table drives both the options
 * declared to the parser and the names accepted in the file. What only serving needs, the
 * transport and the privacy of the database, is checked last, once it is known that no other
 * command was asked for.
 */
#include "configuration/Config.h"

#include "administration/UserOptions.h"
#include "configuration/ConfigFile.h"
#include "configuration/PrivateFile.h"
#include "network/DaemonLog.h"
#include "network/KeyPair.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace appserver::daemon {
namespace {

// The settings that the configuration file and the command line share, by the same names.
struct Setting {
    const char* name;
    const char* description;
    const char* valueName; // null for a switch
    bool fileOnly = false; // a secret: never on the command line, where others could see it
};

// An entry here makes the name a valid key of the file and, unless it is fileOnly, an option of
// the command line; toConfig or postgres must still read it for it to have an effect. The two
// passwords have empty texts because parseCommand skips them when it declares the options.
constexpr Setting settings[] = {
    {"listen", "Dirección en la que escucha (127.0.0.1 si no se indica).", "dirección"},
    {"port", "Puerto TCP (7400 si no se indica; 0 elige uno libre).", "puerto"},
    {"certificate", "Certificado TLS del servidor y su cadena (PEM).", "archivo"},
    {"key", "Clave privada TLS del servidor (PEM, sin contraseña).", "archivo"},
    {"insecure-tcp", "TCP sin cifrar, sólo en una dirección local: para pruebas.", nullptr},
    {"backend", "Motor de la base de datos: sqlite o postgres.", "motor"},
    {"database", "La base de datos: para sqlite, la ruta del archivo.", "base"},
    {"pg-host",
     "postgres: servidor de la base de datos (127.0.0.1 si no se indica), o varios separados por "
     "comas, el principal y sus réplicas: se usa el que admite escrituras.",
     "servidores"},
    {"pg-port",
     "postgres: puerto del servidor (5432 si no se indica), o uno por servidor, separados por "
     "comas.",
     "puertos"},
    {"pg-readers",
     "postgres: dónde se leen las consultas de los clientes: primary, en el servidor principal "
     "(si no se indica), o prefer-standby, en una réplica si hay una en marcha (si no, en el "
     "principal).",
     "servidor"},
    {"pg-database", "postgres: nombre de la base de datos.", "base"},
    {"pg-writer", "postgres: rol que escribe y lee los usuarios.", "rol"},
    {"pg-reader", "postgres: rol de sólo lectura para las consultas de los clientes.", "rol"},
    {"pg-writer-password", "", "", true},
    {"pg-reader-password", "", "", true},
    {"alias",
     "Nombre con el que los clientes piden la base de datos (si no se indica, el "
     "valor de database).",
     "nombre"},
    {"max-frame", "Tamaño máximo de un mensaje, en bytes.", "bytes"},
    {"statement-timeout", "Tiempo máximo de una consulta, en milisegundos.", "ms"},
    {"call-timeout", "Plazo máximo de una llamada, en milisegundos.", "ms"},
    {"sign-on-grace",
     "Tiempo, en milisegundos, que una conexión puede seguir sin iniciar sesión después del "
     "plazo del saludo (30000 si no se indica).",
     "ms"},
    {"workers",
     "Solicitudes que se atienden a la vez, cada una con sus conexiones a la base de datos "
     "(tantas como núcleos si no se indica).",
     "número"},
    {"sign-on-workers",
     "Contraseñas que se comprueban a la vez (según los núcleos si no se indica).", "número"},
    {"max-connections", "Conexiones abiertas a la vez (2048 si no se indica).", "número"},
    {"max-connections-per-address",
     "Conexiones abiertas a la vez desde una misma dirección (256 si no se indica).", "número"},
    {"max-cursors",
     "Resultados que se leen por partes abiertos a la vez, cada uno con su conexión a la base "
     "de datos (según los descriptores de archivo disponibles si no se indica; 0: ninguno).",
     "número"},
    {"log-level",
     "Nivel del registro en la salida de errores: error, warning, info (una línea por "
     "solicitud; si no se indica) o debug.",
     "nivel"},
    {"log-file",
     "Archivo al que se añade el registro en lugar de la salida de errores; SIGHUP lo vuelve a "
     "abrir, tras rotarlo.",
     "archivo"},
};

// The fallback is returned without a range check, so a default may lie outside low and high and
// stand for "not set"; the limits bind only what the operator wrote.
qint64 number(const QHash<QString, QString>& values, const QString& name, qint64 fallback,
              qint64 low, qint64 high) {
    const auto it = values.constFind(name);
    if (it == values.constEnd())
        return fallback;
    bool ok = false;
    const qint64 value = it->toLongLong(&ok);
    // Text that is empty, not a whole number or too large for 64 bits clears ok, so "port =" in
    // the file is an error and does not mean the default.
    if (!ok || value < low || value > high)
        throw ConfigError(QStringLiteral("%1 debe ser un número entre %2 y %3, no «%4».")
                              .arg(name)
                              .arg(low)
                              .arg(high)
                              .arg(*it));
    return value;
}

// An absent setting is false, and a switch given on the command line arrives as "true". The
// command line can therefore turn a switch on but cannot undo a true from the file. Case is
// ignored, while an empty value is refused like any other unknown word.
bool flag(const QHash<QString, QString>& values, const QString& name) {
    const QString value = values.value(name, QStringLiteral("false")).toLower();
    if (value == QLatin1String("true") || value == QLatin1String("yes") ||
        value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("no") ||
        value == QLatin1String("0"))
        return false;
    throw ConfigError(QStringLiteral("%1 debe ser true o false, no «%2».").arg(name, value));
}

QHostAddress address(const QString& text) {
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress parsed;
    if (!parsed.setAddress(text))
        throw ConfigError(QStringLiteral("listen debe ser una dirección IP, no «%1».").arg(text));
    return parsed;
}

// A setting that is present but empty counts as missing, so "database =" in the file fails just as
// leaving the line out does.
QString required(const QHash<QString, QString>& values, const QString& name) {
    const QString value = values.value(name);
    if (value.isEmpty())
        throw ConfigError(QStringLiteral("Falta la opción %1.").arg(name));
    return value;
}

// The environment's password when it is set, else the configuration file's.
QString password(const QHash<QString, QString>& values, const QString& name, const char* variable) {
    // The test is whether the variable is set, not whether it has text: a variable set to nothing
    // still hides the file's password and gives an empty one.
    return qEnvironmentVariableIsSet(variable) ? qEnvironmentVariable(variable)
                                               : values.value(name);
}

// The servers of pg-host, and pg-port with one port for all of them or one for each.
void requireServers(const PostgresConfig& config) {
    // Splitting keeps empty parts, so "a,,b" and a trailing comma are caught below, and an empty
    // pg-host gives one empty part and fails too. Spaces around a name are ignored for this check
    // only; config.host keeps the text as given.
    const QStringList hosts = config.host.split(QLatin1Char(','));
    if (std::any_of(hosts.begin(), hosts.end(),
                    [](const QString& host) { return host.trimmed().isEmpty(); }))
        throw ConfigError(
            QStringLiteral("pg-host debe ser un servidor o varios separados por comas, no «%1».")
                .arg(config.host));
    const QStringList ports = config.port.split(QLatin1Char(','));
    for (const QString& port : ports) {
        // Each part is checked on its own, so in "5432,x" the second fails; the message quotes the
        // whole list. Port 0 is refused here, unlike the port the daemon listens on.
        bool ok = false;
        const int number = port.trimmed().toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            throw ConfigError(QStringLiteral("pg-port debe ser un número entre 1 y 65535, o "
                                             "uno por servidor separados por comas, no «%1».")
                                  .arg(config.port));
    }
    // With three hosts, "5432" serves all of them and "5432,5433,5434" pairs them one by one, but
    // "5432,5433" gives 2 against 3 and is refused, since the third host would have no port.
    if (ports.size() != 1 && ports.size() != hosts.size())
        throw ConfigError(QStringLiteral("pg-port debe tener un puerto para todos los servidores "
                                         "de pg-host o uno para cada uno (%1), no %2.")
                              .arg(hosts.size())
                              .arg(ports.size()));
}

// Called only for the postgres backend, so its required settings do not burden a sqlite
// configuration. Host and port fall back to the defaults that PostgresConfig itself carries, and
// those pass through the same check as the operator's.
PostgresConfig postgres(const QHash<QString, QString>& values,
                        std::chrono::milliseconds statementTimeout) {
    PostgresConfig config;
    config.host = values.value(QStringLiteral("pg-host"), config.host);
    config.port = values.value(QStringLiteral("pg-port"), config.port);
    requireServers(config);
    const QString readers = values.value(QStringLiteral("pg-readers"), QStringLiteral("primary"));
    if (readers == QLatin1String("prefer-standby"))
        config.readers = PostgresConfig::Readers::PreferStandby;
    else if (readers != QLatin1String("primary"))
        throw ConfigError(
            QStringLiteral("pg-readers debe ser primary o prefer-standby, no «%1».").arg(readers));
    config.database = required(values, QStringLiteral("pg-database"));
    config.writer = required(values, QStringLiteral("pg-writer"));
    // A missing password is left empty and not refused, unlike the role names, which must be
    // given.
    config.writerPassword =
        password(values, QStringLiteral("pg-writer-password"), "QUENDAL_PG_WRITER_PASSWORD");
    config.reader = required(values, QStringLiteral("pg-reader"));
    config.readerPassword =
        password(values, QStringLiteral("pg-reader-password"), "QUENDAL_PG_READER_PASSWORD");
    config.statementTimeout = statementTimeout;
    return config;
}

// Settings read from `path`. A file that holds a secret must be closed to others.
QHash<QString, QString> readSettingsFile(const QString& path) {
    // Takes the names and values as text and checks only that the names are known; the values are
    // checked later in toConfig, after the command line has had the chance to replace them.
    QHash<QString, QString> values = readConfigFile(path);
    bool secrets = false;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const auto setting =
            std::find_if(std::begin(settings), std::end(settings),
                         [&](const Setting& s) { return it.key() == QLatin1String(s.name); });
        // An unknown name stops the start: if it were skipped, a misspelt setting would quietly
        // leave its default in force.
        if (setting == std::end(settings))
            throw ConfigError(QStringLiteral("Opción desconocida en %1: %2").arg(path, it.key()));
        // The name alone counts, so a password line with an empty value also demands a closed
        // file. The permissions can only be judged after the loop, because a file without
        // passwords may stay readable by others.
        secrets = secrets || setting->fileOnly;
    }
    if (secrets && !closedToOthers(path))
        throw ConfigError(QStringLiteral("%1 guarda contraseñas y otros usuarios pueden leerlo o "
                                         "cambiarlo: quíteles el permiso (chmod 600 %1).")
                              .arg(path));
    return values;
}

// Expects the merged values, with the command line already applied. Settings that are absent keep
// the defaults of DaemonConfig. It does not look at certificates or at the transport, so commands
// that do not serve can use the same configuration without them.
DaemonConfig toConfig(const QHash<QString, QString>& values) {
    DaemonConfig config;
    // The setting is parsed only when present, because address() refuses an empty text; otherwise
    // the loopback default stays.
    if (values.contains(QStringLiteral("listen")))
        config.listen = address(values.value(QStringLiteral("listen")));
    // The limits 0 to 65535 are what makes the narrowing to quint16 lossless; the casts to int
    // further down rely on their limits in the same way.
    config.port = quint16(number(values, QStringLiteral("port"), config.port, 0, 65535));
    config.certificateFile = values.value(QStringLiteral("certificate"));
    config.keyFile = values.value(QStringLiteral("key"));
    config.insecureTcp = flag(values, QStringLiteral("insecure-tcp"));
    config.database.kind = values.value(QStringLiteral("backend"), config.database.kind);
    config.logLevel = values.value(QStringLiteral("log-level"), config.logLevel);
    config.logFile = values.value(QStringLiteral("log-file"));
    // One call both checks the word and puts the level in force, so from here on it applies to the
    // whole process, also when a later setting turns out to be wrong.
    if (!setLogLevel(config.logLevel))
        throw ConfigError(QStringLiteral("log-level debe ser error, warning, info o debug, no "
                                         "«%1».")
                              .arg(config.logLevel));
    // The upper limit is 2^30 bytes, 1 GiB, and the lower one 1024 bytes.
    config.maxFrame =
        number(values, QStringLiteral("max-frame"), config.maxFrame, 1024, qint64(1) << 30);
    // The limit of 86,400,000 ms is 24 hours. A limit of zero is refused for statements and calls,
    // while sign-on-grace accepts 0, which adds no time to the hello's deadline.
    config.statementTimeout =
        std::chrono::milliseconds(number(values, QStringLiteral("statement-timeout"),
                                         config.statementTimeout.count(), 1, 86'400'000));
    config.callTimeout = std::chrono::milliseconds(
        number(values, QStringLiteral("call-timeout"), config.callTimeout.count(), 1, 86'400'000));
    config.signOnGrace = std::chrono::milliseconds(
        number(values, QStringLiteral("sign-on-grace"), config.signOnGrace.count(), 0, 86'400'000));
    // The default 0, meaning as many as there are cores, comes through as the fallback, but
    // "workers = 0" written by the operator is below the minimum of 1 and is refused. The same
    // holds for sign-on-workers.
    config.workers = int(number(values, QStringLiteral("workers"), config.workers, 1, 1024));
    config.signOnWorkers =
        int(number(values, QStringLiteral("sign-on-workers"), config.signOnWorkers, 1, 64));
    config.maxConnections =
        int(number(values, QStringLiteral("max-connections"), config.maxConnections, 1, 1'000'000));
    config.maxConnectionsPerAddress =
        int(number(values, QStringLiteral("max-connections-per-address"),
                   config.maxConnectionsPerAddress, 1, 1'000'000));
    // Here 0 is a real choice, no cursors at all, so "not set" needs another value: the default
    // -1, which the operator cannot write because the range starts at 0.
    config.maxCursors =
        int(number(values, QStringLiteral("max-cursors"), config.maxCursors, 0, 1'000'000));
    // Only the chosen backend's settings are required and checked. With sqlite, pg-host and the
    // others may stand in the file and are ignored, even if malformed.
    if (config.database.kind == QLatin1String("sqlite")) {
        config.database.file = required(values, QStringLiteral("database"));
        config.alias = values.value(QStringLiteral("alias"), config.database.file);
    } else if (config.database.kind == QLatin1String("postgres")) {
        // Must come after statement-timeout has been read above, since the value is copied into
        // the PostgreSQL settings; set later, it would leave them with the default.
        config.database.postgres = postgres(values, config.statementTimeout);
        config.alias = values.value(QStringLiteral("alias"), config.database.postgres.database);
    } else {
        throw ConfigError(QStringLiteral("Motor de base de datos desconocido: %1 (se admiten "
                                         "sqlite y postgres).")
                              .arg(config.database.kind));
    }
    return config;
}

// Serving needs TLS with a key that fits its certificate, or unencrypted TCP that never leaves
// this machine.
void checkTransport(const DaemonConfig& config) {
    if (config.insecureTcp) {
        if (!config.listen.isLoopback())
            throw ConfigError(QStringLiteral("--insecure-tcp sólo escucha en una dirección local "
                                             "(127.0.0.1 o ::1), no en %1.")
                                  .arg(config.listen.toString()));
    } else if (config.certificateFile.isEmpty() || config.keyFile.isEmpty()) {
        throw ConfigError(QStringLiteral("Faltan el certificado y la clave TLS (certificate, key); "
                                         "sin TLS sólo se admite --insecure-tcp en una dirección "
                                         "local."));
    } else {
        requirePrivateFile(config.keyFile, QStringLiteral("la clave TLS"));
        requireMatchingKey(config.certificateFile, config.keyFile);
    }
}

// Shared by init and the tasks on the database. It copies the options without judging whether they
// fit the command; parseCommand has done that before it calls this.
NewDatabase newDatabase(const QCommandLineParser& parser) {
    NewDatabase database;
    database.demo = parser.isSet(QStringLiteral("demo"));
    if (parser.isSet(QStringLiteral("pg-owner")))
        database.owner = parser.value(QStringLiteral("pg-owner"));
    if (parser.isSet(QStringLiteral("pg-admin")))
        database.admin = parser.value(QStringLiteral("pg-admin"));
    // Unlike the owner and administrator roles, which keep the names in NewDatabase when their
    // options are absent, the host is simply left empty, and empty stands for pg-host.
    database.adminHost = parser.value(QStringLiteral("pg-admin-host"));
    database.resetPasswords = parser.isSet(QStringLiteral("reset-passwords"));
    // The administrator's password has no option and no setting in the file: the environment is
    // its one source, and it stays empty when the variable is not set.
    database.adminPassword = qEnvironmentVariable("QUENDAL_PG_ADMIN_PASSWORD");
    return database;
}

// The tasks by the word that names them on the command line, and whether each takes a file.
struct TaskWord {
    const char* word;
    DatabaseTask::Kind kind;
    bool takesFile;
};
// The word init is not in this table: parseCommand handles it apart, because it fills initDatabase
// and not task.
constexpr TaskWord taskWords[] = {
    {"backup", DatabaseTask::Kind::Backup, true},
    {"restore", DatabaseTask::Kind::Restore, true},
    {"upgrade", DatabaseTask::Kind::Upgrade, false},
};

// The pointer leads into the constant table above, so it stays valid for the life of the program.
// An unknown or empty word gives null; case matters.
const TaskWord* taskWord(const QString& word) {
    const auto found = std::find_if(std::begin(taskWords), std::end(taskWords),
                                    [&](const TaskWord& task) { return word == task.word; });
    return found == std::end(taskWords) ? nullptr : found;
}

} // namespace

// The order matters: declare options, parse, check the words, merge file and command line,
// convert, and only then refuse options that do not fit the command. On return at most one of
// users, initDatabase and task is set; with none, the daemon is to serve.
Command parseCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Servidor de aplicaciones de Quendal: sirve una base de datos por la red."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("config"),
         QStringLiteral("Archivo de configuración con líneas «nombre = valor» de las opciones "
                        "siguientes; la línea de órdenes prevalece. Las contraseñas de postgres "
                        "(pg-writer-password, pg-reader-password) sólo pueden ir en él, si sólo "
                        "su dueño puede leerlo (o, siendo de root, también el grupo del "
                        "servicio), o en QUENDAL_PG_WRITER_PASSWORD y "
                        "QUENDAL_PG_READER_PASSWORD."),
         QStringLiteral("archivo")});
    for (const Setting& setting : settings) {
        // Since a secret is never declared, --pg-writer-password on the command line fails in
        // parse() as an unknown option.
        if (setting.fileOnly)
            continue;
        const QString name = QString::fromLatin1(setting.name);
        const QString description = QString::fromUtf8(setting.description);
        parser.addOption(
            setting.valueName
                ? QCommandLineOption(name, description, QString::fromUtf8(setting.valueName))
                : QCommandLineOption(name, description));
    }
    addUserOptions(parser);
    // These declarations only feed the help text. The parser neither demands nor limits positional
    // words, so their number and spelling are checked by hand below.
    parser.addPositionalArgument(
        QStringLiteral("init"),
        QStringLiteral("Crea la base de datos con sus tablas y termina; en postgres, también los "
                       "roles dueño, escritor y lector con sus permisos."),
        QStringLiteral("[init]"));
    parser.addPositionalArgument(
        QStringLiteral("backup"),
        QStringLiteral("backup ARCHIVO: guarda en ARCHIVO, que no debe existir, una copia de "
                       "la base de datos con todo lo confirmado, también mientras el servidor "
                       "atiende, y termina; en postgres, como el administrador (--pg-admin) con "
                       "pg_dump."),
        QStringLiteral("[backup ARCHIVO]"));
    parser.addPositionalArgument(
        QStringLiteral("restore"),
        QStringLiteral("restore ARCHIVO: crea la base de datos, que no debe existir, con el "
                       "contenido de la copia ARCHIVO y termina; en postgres, también los roles, "
                       "como init."),
        QStringLiteral("[restore ARCHIVO]"));
    parser.addPositionalArgument(
        QStringLiteral("upgrade"),
        QStringLiteral("Pone al día el esquema de una base de datos de una versión anterior, en "
                       "una transacción, y termina; en postgres, como el dueño de las tablas."),
        QStringLiteral("[upgrade]"));
    parser.addOption({QStringLiteral("demo"), QStringLiteral("Con init: añade los datos de "
                                                             "demostración.")});
    parser.addOption({QStringLiteral("pg-owner"),
                      QStringLiteral("Con init o restore en postgres: el rol dueño de las "
                                     "tablas, que no inicia sesión (quendal_owner si no se "
                                     "indica)."),
                      QStringLiteral("rol")});
    parser.addOption({QStringLiteral("pg-admin"),
                      QStringLiteral("Con init, backup, restore o upgrade en postgres: el rol "
                                     "que crea los roles y la base de datos, la copia o la pone "
                                     "al día (postgres si no se indica; su contraseña, si hace "
                                     "falta, en QUENDAL_PG_ADMIN_PASSWORD)."),
                      QStringLiteral("rol")});
    parser.addOption({QStringLiteral("pg-admin-host"),
                      QStringLiteral("Con init, backup, restore o upgrade en postgres: por dónde "
                                     "llega el administrador al "
                                     "servidor, por ejemplo /var/run/postgresql (pg-host si no "
                                     "se indica)."),
                      QStringLiteral("servidor")});
    parser.addOption(
        {QStringLiteral("reset-passwords"),
         QStringLiteral("Con init o restore en postgres: da al escritor y al "
                        "lector que ya existen las contraseñas indicadas (sin esta opción se usan "
                        "como están; quien ya use esos roles necesitará las "
                        "nuevas).")});
    // parse() reports errors to the caller, where process() would print them and end the program;
    // this way they become ConfigError like the rest. The price is that --help must be handled
    // here, and showHelp does not return. A malformed line is reported even if it also asks for
    // help.
    if (!parser.parse(arguments))
        throw ConfigError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // value(0) gives an empty string when there are no words, so init is false and task null
    // without a separate test.
    const QStringList positional = parser.positionalArguments();
    const bool init = positional.value(0) == QLatin1String("init");
    const TaskWord* task = taskWord(positional.value(0));
    if (!positional.isEmpty() && !init && !task)
        throw ConfigError(QStringLiteral("Orden desconocida: %1 (se admiten init, backup, "
                                         "restore y upgrade).")
                              .arg(positional.first()));
    // The number of words expected: 0 to serve, 2 for backup and restore, 1 for init and upgrade.
    // So "backup" alone has 1 of 2 and lacks its file, while "upgrade x" has 2 of 1 and "x" is
    // reported as too much.
    const qsizetype words = positional.isEmpty() ? 0 : task && task->takesFile ? 2 : 1;
    if (positional.size() < words)
        throw ConfigError(QStringLiteral("Falta el archivo de la copia: quendal-appserver %1 "
                                         "ARCHIVO.")
                              .arg(positional.first()));
    if (positional.size() > words)
        throw ConfigError(QStringLiteral("Argumentos de más: %1")
                              .arg(positional.mid(words).join(QLatin1Char(' '))));

    QHash<QString, QString> values;
    if (parser.isSet(QStringLiteral("config")))
        values = readSettingsFile(parser.value(QStringLiteral("config")));
    // Only options really given are copied, so an absent one does not disturb the file's value.
    // With "port = 7500" in the file and --port 7600, insert replaces the first and 7600 stays. A
    // switch is stored as "true", the form flag() reads.
    for (const Setting& setting : settings) {
        if (setting.fileOnly)
            continue;
        const QString name = QString::fromLatin1(setting.name);
        if (parser.isSet(name))
            values.insert(name, setting.valueName ? parser.value(name) : QStringLiteral("true"));
    }

    // Braces evaluate from left to right, so a bad setting is reported before a bad user command.
    // The configuration is converted for every command, since init, the tasks and the user
    // commands also need to know the database.
    Command command{toConfig(values), userCommand(parser), std::nullopt, std::nullopt};
    const bool forAdmin =
        parser.isSet(QStringLiteral("pg-admin")) || parser.isSet(QStringLiteral("pg-admin-host"));
    const bool restore = task && task->kind == DatabaseTask::Kind::Restore;
    // Options that do not fit the command are refused here and below, not ignored, so the operator
    // does not believe that "upgrade --demo" added the demo data.
    if (parser.isSet(QStringLiteral("demo")) && !init)
        throw ConfigError(QStringLiteral("--demo sólo vale con init."));
    if ((parser.isSet(QStringLiteral("pg-owner")) ||
         parser.isSet(QStringLiteral("reset-passwords"))) &&
        !init && !restore)
        throw ConfigError(
            QStringLiteral("--pg-owner y --reset-passwords sólo valen con init y restore."));
    if (forAdmin && !init && !task)
        throw ConfigError(QStringLiteral("--pg-admin y --pg-admin-host sólo valen con init, "
                                         "backup, restore y upgrade."));
    // first() is valid here, because init or task can only be set when there is at least one
    // positional word.
    if ((init || task) && command.users)
        throw ConfigError(QStringLiteral("%1 y las órdenes sobre usuarios van por separado.")
                              .arg(positional.first()));
    if (init) {
        command.initDatabase = newDatabase(parser);
    } else if (task) {
        // For upgrade there is no second word, so value(1) gives an empty file name; for backup
        // and restore the count above has made sure it exists.
        command.task = DatabaseTask{task->kind, positional.value(1), newDatabase(parser)};
    } else if (!command.users) {
        // Reached only when serving, so a backup or --list-users works on a machine without a TLS
        // certificate.
        checkTransport(command.config);
        requirePrivateDatabase(command.config.database);
    }
    return command;
}

} // namespace appserver::daemon
