// The daemon's settings, read from its configuration file and its command line.
#pragma once

#include <appserver/PostgresServer.h>
#include <appserver/protocol/Messages.h>

#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace appserver::daemon {

// A setting that is missing, malformed or not allowed; the text is for the operator.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct DatabaseConfig {
    QString kind = QStringLiteral("sqlite"); // sqlite or postgres
    QString file;                            // sqlite: the database file
    // postgres: where the database is and its two roles; the statement timeout is the daemon's.
    PostgresConfig postgres;
};

struct DaemonConfig {
    QHostAddress listen{QHostAddress::LocalHost};
    quint16 port = 7400; // 0 picks a free port
    QString certificateFile;
    QString keyFile;
    bool insecureTcp = false; // unencrypted TCP, only on a loopback address
    DatabaseConfig database;  // the database served
    QString alias;            // the name clients give the database; the database setting unless set
    qint64 maxFrame = protocol::defaultMaxFrame;
    std::chrono::milliseconds statementTimeout{10'000};
    std::chrono::milliseconds callTimeout{60'000}; // the longest deadline a call may have
    std::chrono::milliseconds signOnGrace{30'000}; // past the hello's deadline, to sign on
    QString logLevel = QStringLiteral("info");     // error, warning, info or debug
    QString logFile;                               // empty: standard error
    int workers = 0;       // requests served at once; 0: as many as the machine has cores
    int signOnWorkers = 0; // passwords checked at once; 0: from the cores
    int maxConnections = 2048;
    int maxConnectionsPerAddress = 256;
    int maxCursors = -1; // results read in batches held open at once; -1: from the descriptors
};

// A command on the users of the database, instead of serving.
struct UserCommand {
    enum class Action { Add, Change, List, Disable, Enable, Remove };
    Action action = Action::List;
    QString code;                        // as given: users are found whatever the case
    std::optional<QString> type;         // Add: A unless set
    std::optional<QList<int>> companies; // Add: required
};

// A new database to create (init), with demo data or without.
struct NewDatabase {
    bool demo = false;
    // postgres: the role that owns the tables and cannot log in, and the administrator who
    // creates the roles and the database (password in QUENDAL_PG_ADMIN_PASSWORD, if any).
    QString owner = QStringLiteral("quendal_owner");
    QString admin = QStringLiteral("postgres");
    QString adminHost; // where the administrator reaches the server; pg-host unless set
    QString adminPassword;
    bool resetPasswords = false; // gives existing writer and reader roles the configured passwords
};

// backup FILE, restore FILE or upgrade: work on the database instead of serving it.
struct DatabaseTask {
    enum class Kind { Backup, Restore, Upgrade };
    Kind kind = Kind::Backup;
    QString file; // backup and restore: the copy
    // postgres: who does it (the administrator) and, for restore, who owns the new database.
    NewDatabase admin;
};

struct Command {
    DaemonConfig config;
    std::optional<UserCommand> users;        // --add-user, --list-users, ...: instead of serving
    std::optional<NewDatabase> initDatabase; // init: create the database instead of serving
    std::optional<DatabaseTask> task;        // backup, restore or upgrade instead of serving
};

// Reads the file named by --config, then the other options, which take precedence, and sets
// the log level; the argument "init" asks for a new database, "backup FILE", "restore FILE" and
// "upgrade" for a task on it. Prints the help and exits for
// --help. The PostgreSQL passwords come only from the file, which then must be closed to group
// and others, or from QUENDAL_PG_WRITER_PASSWORD and QUENDAL_PG_READER_PASSWORD, which take
// precedence. Throws ConfigError.
Command parseCommand(const QStringList& arguments);

} // namespace appserver::daemon
