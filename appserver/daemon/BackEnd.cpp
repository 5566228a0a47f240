#include "BackEnd.h"

#include "SqliteUserDirectory.h"

#include <appserver/LocalAppServer.h>

#include <QFileInfo>

namespace appserver::daemon {
namespace {

class SqliteBackEnd final : public BackEnd {
public:
    explicit SqliteBackEnd(const QString& path)
        : path_(QFileInfo(path).absoluteFilePath()), server_(path_), users_(path_) {}

    AppServer& server() override { return server_; }
    UserDirectory& users() override { return users_; }
    void setStatementTimeout(std::chrono::milliseconds timeout) override {
        server_.setStatementTimeout(timeout);
    }
    QString description() const override { return QStringLiteral("sqlite %1").arg(path_); }

private:
    QString path_;
    LocalAppServer server_;
    SqliteUserDirectory users_;
};

} // namespace

std::unique_ptr<BackEnd> openBackEnd(const BackEndConfig& config) {
    if (config.kind == QLatin1String("sqlite"))
        return std::make_unique<SqliteBackEnd>(config.database);
    throw Error(Error::Kind::Refused,
                QStringLiteral("Motor de base de datos desconocido: %1 (se admite sqlite).")
                    .arg(config.kind));
}

} // namespace appserver::daemon
