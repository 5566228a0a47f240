#include "appserver/LocalAppServer.h"

#include "ServerCatalog.h"
#include "SqliteBackend.h"

#include <mutex>

namespace appserver {
namespace {

QString changeName(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Insert:
        return QStringLiteral("INSERT");
    case ChangeKind::Update:
        return QStringLiteral("UPDATE");
    case ChangeKind::Delete:
        return QStringLiteral("DELETE");
    }
    return {};
}

Params asParams(const QVariantMap& values) {
    Params params;
    for (auto it = values.begin(); it != values.end(); ++it)
        params.append({it.key(), it.value()});
    return params;
}

} // namespace

struct LocalAppServer::Impl {
    explicit Impl(const QString& path) : backend(path) {}

    void log(const QString& provider, const QString& commandText, const Params& params) const {
        if (statementLog)
            statementLog(provider, commandText, params);
    }

    std::mutex mutex; // one request at a time: connections and caches are not shared
    SqliteBackend backend;
    ServerCatalog catalog;
    StatementLog statementLog;
};

LocalAppServer::LocalAppServer(const QString& sqlitePath)
    : d_(std::make_unique<Impl>(sqlitePath)) {}

LocalAppServer::~LocalAppServer() = default;

void LocalAppServer::setStatementLog(StatementLog log) {
    const std::lock_guard lock(d_->mutex);
    d_->statementLog = std::move(log);
}

void LocalAppServer::setStatementTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(d_->mutex);
    d_->backend.setStatementTimeout(timeout);
}

SessionInfo LocalAppServer::signOn(const SignOn& credentials) {
    return {credentials.user, QStringLiteral("A"), credentials.company};
}

ResultSet LocalAppServer::open(const QString& serverName, const QString& provider,
                               const QString& commandText, const Params& params) {
    const std::lock_guard lock(d_->mutex);
    Provider& target = d_->catalog.find(serverName).provider(provider);
    d_->log(provider, commandText, params);
    return target.open(d_->backend, commandText, params);
}

QVariantMap LocalAppServer::apply(const QString& serverName, const QString& provider,
                                  const RowChange& change) {
    const std::lock_guard lock(d_->mutex);
    Provider& target = d_->catalog.find(serverName).provider(provider);
    d_->log(provider, changeName(change.kind),
            asParams(change.kind == ChangeKind::Delete ? change.original : change.current));
    return target.apply(d_->backend, change);
}

QVariant LocalAppServer::call(const QString& serverName, const QString& method,
                              QVariantList& args) {
    const std::lock_guard lock(d_->mutex);
    const ServerObject::MethodEntry& entry = d_->catalog.find(serverName).method(method);
    Params shown;
    for (qsizetype i = 0; i < args.size(); ++i)
        shown.append({QString::number(i), entry.secretArguments.contains(int(i))
                                              ? QVariant(QStringLiteral("****"))
                                              : args.at(i)});
    d_->log(method, QString(), shown);
    return entry.run(d_->backend, args);
}

} // namespace appserver
