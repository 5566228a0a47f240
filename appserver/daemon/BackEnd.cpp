/*
 * Joins the application server and the user directory of one database behind a single interface.
 * openBackEnd picks the engine by its configured name and builds both parts at once, each from the
 * same path or configuration. The engines differ in the statement timeout: SQLite takes each new
 * value, PostgreSQL ignores it.
 */
#include "BackEnd.h"

#include "PostgresUserDirectory.h"
#include "SqliteUserDirectory.h"

#include <appserver/LocalAppServer.h>
#include <appserver/PostgresServer.h>

#include <QFileInfo>

namespace appserver::daemon {
namespace {

class SqliteBackEnd final : public BackEnd {
public:
    // Resolves a relative path once, so that server_ and users_ get the same file whatever the
    // working directory is later.
    explicit SqliteBackEnd(const QString& path)
        : path_(QFileInfo(path).absoluteFilePath()), server_(path_), users_(path_) {}

    SessionServer& server() override { return server_.sessions(); }
    UserDirectory& users() override { return users_; }
    void setStatementTimeout(std::chrono::milliseconds timeout) override {
        server_.setStatementTimeout(timeout);
    }
    QString description() const override { return QStringLiteral("sqlite %1").arg(path_); }

private:
    // Must stay declared before server_ and users_: members are initialised in declaration order,
    // and both are built from it.
    QString path_;
    LocalAppServer server_;
    SqliteUserDirectory users_;
};

class PostgresBackEnd final : public BackEnd {
public:
    explicit PostgresBackEnd(const PostgresConfig& config)
        : config_(config), server_(makePostgresServer(config)), users_(config) {}

    SessionServer& server() override { return *server_; }
    UserDirectory& users() override { return users_; }
    // The PostgreSQL server keeps the configured statement timeout; a call's deadline cannot
    // shorten it.
    void setStatementTimeout(std::chrono::milliseconds) override {}
    // The port is a number, so it needs an arg() of its own between the pairs of strings; each
    // call fills the lowest placeholders left.
    QString description() const override {
        return QStringLiteral("postgres %1 en %2:%3 (escritor %4, lector %5)")
            .arg(config_.database, config_.host)
            .arg(config_.port)
            .arg(config_.writer, config_.reader);
    }

private:
    PostgresConfig config_;
    std::shared_ptr<SessionServer> server_;
    PostgresUserDirectory users_;
};

} // namespace

// The name must match exactly, in lower case: "SQLite" is refused. Whatever a constructor throws
// reaches the caller.
std::unique_ptr<BackEnd> openBackEnd(const BackEndConfig& config) {
    if (config.kind == QLatin1String("sqlite"))
        return std::make_unique<SqliteBackEnd>(config.database);
    if (config.kind == QLatin1String("postgres"))
        return std::make_unique<PostgresBackEnd>(config.postgres);
    throw Error(Error::Kind::Refused,
                QStringLiteral("Motor de base de datos desconocido: %1 (se admiten sqlite y "
                               "postgres).")
                    .arg(config.kind));
}

} // namespace appserver::daemon
