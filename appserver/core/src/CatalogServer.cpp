/*
 * Serves requests by finding the named server object, logging the request and running it on the
 * one back end. Every public request and setter holds the same mutex from start to end, so
 * requests follow one another and share the back end, the registry and the log without further
 * locking. The private helpers take no lock and rely on their caller holding it. Construction
 * fails when the schema cannot be served, so a server that exists has passed that check.
 */
#include "CatalogServer.h"

#include <db/Schema.h>

namespace appserver {
namespace {

// These words are what the statement log receives as command text for a row change, in place of
// SQL.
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

// QVariantMap iterates in key order, so the parameters come out sorted by column name, not in
// table order.
Params asParams(const QVariantMap& values) {
    Params params;
    for (auto it = values.begin(); it != values.end(); ++it)
        params.append({it.key(), it.value()});
    return params;
}

// A database of another version of the schema, or without one of its tables, would fail requests
// one by one with the engine's words: it is refused whole, with the way to bring it up to date.
void requireServableSchema(Backend& backend) {
    // The version starts out as absent and is read only when its table is there, since the query
    // would fail without it. A version table with no rows gives 0, because value(0) falls back to
    // an empty value, so it differs from a missing table.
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

// The log runs while the mutex is held, and the mutex is not recursive, so a log that called the
// server would block on its own thread.
void CatalogServer::setStatementLog(StatementLog log) {
    const std::lock_guard lock(mutex_);
    statementLog_ = std::move(log);
}

// Only stored here; backendFor hands it to the back end with each request, since a deadline may
// shorten it.
void CatalogServer::setStatementTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    statementTimeout_ = timeout;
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

// Sets the timeout anew for each request, so a short deadline does not linger into the next one.
// With 10 s configured and 3 s left, the statement gets 3000 ms. A deadline without end must be
// tested first: its remainingTime is -1, which std::min would pick. Called under the lock, so time
// spent waiting for earlier requests has already been deducted.
Backend& CatalogServer::backendFor(const RequestContext& request) {
    std::chrono::milliseconds timeout = statementTimeout_;
    if (!request.deadline.isForever())
        timeout = std::min(timeout, std::chrono::milliseconds(request.deadline.remainingTime()));
    backend_->setStatementTimeout(timeout);
    return *backend_;
}

bool CatalogServer::holdsCompany(int company) {
    const std::lock_guard lock(mutex_);
    return !backend_
                ->query(QStringLiteral("SELECT 1 FROM GN_EMPRE WHERE COD_EMPR = :COD_EMPR"),
                        {{QStringLiteral("COD_EMPR"), company}})
                .rows.isEmpty();
}

// The provider is looked up before logging, so a lookup that throws leaves no entry in the log.
Provider& CatalogServer::opened(const QString& serverName, const QString& provider,
                                const QString& commandText, const Params& params) {
    Provider& target = objects_.find(serverName).provider(provider);
    log(provider, commandText, params);
    return target;
}

ResultSet CatalogServer::open(const RequestContext& request, const QString& serverName,
                              const QString& provider, const QString& commandText,
                              const Params& params) {
    const std::lock_guard lock(mutex_);
    return opened(serverName, provider, commandText, params)
        .open({backendFor(request), request.who}, commandText, params);
}

// The cursor reads on a connection of its own, with its own copy of the identity, so it needs
// no lock after this.
BatchedResult CatalogServer::openBatched(const RequestContext& request, const QString& serverName,
                                         const QString& provider, const QString& commandText,
                                         const Params& params, int firstRows) {
    const std::lock_guard lock(mutex_);
    return opened(serverName, provider, commandText, params)
        .openBatched({backendFor(request), request.who}, commandText, params, firstRows);
}

// Logged before it is applied, so a change that the provider then refuses is in the log as well.
QVariantMap CatalogServer::apply(const RequestContext& request, const QString& serverName,
                                 const QString& provider, const RowChange& change) {
    const std::lock_guard lock(mutex_);
    Provider& target = objects_.find(serverName).provider(provider);
    log(provider, changeName(change.kind),
        asParams(change.kind == ChangeKind::Delete ? change.original : change.current));
    return target.apply({backendFor(request), request.who}, change);
}

QVariant CatalogServer::call(const RequestContext& request, const QString& serverName,
                             const QString& method, QVariantList& args) {
    const std::lock_guard lock(mutex_);
    const ServerObject::MethodEntry& entry = objects_.find(serverName).method(method);
    // The log gets a copy made before the method runs, so it shows the arguments as received, not
    // what the method writes back into args. With secret index 1, the arguments (ANA, x) are
    // logged as 0 = ANA, 1 = ****.
    Params shown;
    for (qsizetype i = 0; i < args.size(); ++i)
        shown.append({QString::number(i), entry.secretArguments.contains(int(i))
                                              ? QVariant(QStringLiteral("****"))
                                              : args.at(i)});
    log(method, QString(), shown);
    return entry.run({backendFor(request), request.who, request.progress}, args);
}

} // namespace appserver
