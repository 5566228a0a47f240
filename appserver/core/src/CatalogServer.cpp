#include "CatalogServer.h"

#include <db/Schema.h>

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

// A database of another version of the schema, or without one of its tables, would fail requests
// one by one with the engine's words: it is refused whole, with the way to bring it up to date.
void requireServableSchema(Backend& backend) {
    db::SchemaState state{std::nullopt, backend.tableNames()};
    if (state.tables.contains(QStringLiteral("GN_VERSI"), Qt::CaseInsensitive))
        state.version = backend.query(QString::fromLatin1(db::recordedVersionSql), {})
                            .rows.value(0)
                            .value(0)
                            .toInt();
    if (const QString refusal = db::schemaRefusal(state); !refusal.isEmpty())
        throw Error(Error::Kind::Database, refusal);
}

} // namespace

CatalogServer::CatalogServer(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
    requireServableSchema(*backend_);
}

void CatalogServer::setStatementLog(StatementLog log) {
    const std::lock_guard lock(mutex_);
    statementLog_ = std::move(log);
}

void CatalogServer::setStatementTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    backend_->setStatementTimeout(timeout);
}

void CatalogServer::setResultLimit(qint64 bytes) {
    const std::lock_guard lock(mutex_);
    backend_->setResultLimit(bytes);
}

void CatalogServer::log(const QString& provider, const QString& commandText,
                        const Params& params) const {
    if (statementLog_)
        statementLog_(provider, commandText, params);
}

SessionInfo CatalogServer::signOn(const SignOn& credentials) {
    const std::lock_guard lock(mutex_);
    const ResultSet company =
        backend_->query(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = :COD_EMPR"),
                        {{QStringLiteral("COD_EMPR"), credentials.company}});
    if (company.rows.isEmpty())
        throw Error(Error::Kind::NotFound,
                    QStringLiteral("La empresa %1 no existe en esta base de datos.")
                        .arg(credentials.company));
    local_.user = credentials.user;
    return {credentials.user, local_.userType, credentials.company};
}

Identity CatalogServer::localUser() {
    const std::lock_guard lock(mutex_);
    return local_;
}

ResultSet CatalogServer::open(const QString& serverName, const QString& provider,
                              const QString& commandText, const Params& params) {
    return open(localUser(), serverName, provider, commandText, params);
}

QVariantMap CatalogServer::apply(const QString& serverName, const QString& provider,
                                 const RowChange& change) {
    return apply(localUser(), serverName, provider, change);
}

QVariant CatalogServer::call(const QString& serverName, const QString& method, QVariantList& args) {
    return call(localUser(), serverName, method, args);
}

Provider& CatalogServer::opened(const QString& serverName, const QString& provider,
                                const QString& commandText, const Params& params) {
    Provider& target = objects_.find(serverName).provider(provider);
    log(provider, commandText, params);
    return target;
}

ResultSet CatalogServer::open(const Identity& who, const QString& serverName,
                              const QString& provider, const QString& commandText,
                              const Params& params) {
    const std::lock_guard lock(mutex_);
    return opened(serverName, provider, commandText, params)
        .open({*backend_, who}, commandText, params);
}

BatchedResult CatalogServer::openBatched(const QString& serverName, const QString& provider,
                                         const QString& commandText, const Params& params,
                                         int firstRows) {
    return openBatched(localUser(), serverName, provider, commandText, params, firstRows);
}

// The cursor reads on a connection of its own, with its own copy of the identity, so it needs
// no lock after this.
BatchedResult CatalogServer::openBatched(const Identity& who, const QString& serverName,
                                         const QString& provider, const QString& commandText,
                                         const Params& params, int firstRows) {
    const std::lock_guard lock(mutex_);
    return opened(serverName, provider, commandText, params)
        .openBatched({*backend_, who}, commandText, params, firstRows);
}

QVariantMap CatalogServer::apply(const Identity& who, const QString& serverName,
                                 const QString& provider, const RowChange& change) {
    const std::lock_guard lock(mutex_);
    Provider& target = objects_.find(serverName).provider(provider);
    log(provider, changeName(change.kind),
        asParams(change.kind == ChangeKind::Delete ? change.original : change.current));
    return target.apply({*backend_, who}, change);
}

QVariant CatalogServer::call(const Identity& who, const QString& serverName, const QString& method,
                             QVariantList& args) {
    const std::lock_guard lock(mutex_);
    const ServerObject::MethodEntry& entry = objects_.find(serverName).method(method);
    Params shown;
    for (qsizetype i = 0; i < args.size(); ++i)
        shown.append({QString::number(i), entry.secretArguments.contains(int(i))
                                              ? QVariant(QStringLiteral("****"))
                                              : args.at(i)});
    log(method, QString(), shown);
    return entry.run({*backend_, who}, args);
}

} // namespace appserver
