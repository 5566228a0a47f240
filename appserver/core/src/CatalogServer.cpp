#include "CatalogServer.h"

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

CatalogServer::CatalogServer(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

void CatalogServer::setStatementLog(StatementLog log) {
    const std::lock_guard lock(mutex_);
    statementLog_ = std::move(log);
}

void CatalogServer::setStatementTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    backend_->setStatementTimeout(timeout);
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
    return {credentials.user, QStringLiteral("A"), credentials.company};
}

ResultSet CatalogServer::open(const QString& serverName, const QString& provider,
                              const QString& commandText, const Params& params) {
    const std::lock_guard lock(mutex_);
    Provider& target = catalog_.find(serverName).provider(provider);
    log(provider, commandText, params);
    return target.open(*backend_, commandText, params);
}

QVariantMap CatalogServer::apply(const QString& serverName, const QString& provider,
                                 const RowChange& change) {
    const std::lock_guard lock(mutex_);
    Provider& target = catalog_.find(serverName).provider(provider);
    log(provider, changeName(change.kind),
        asParams(change.kind == ChangeKind::Delete ? change.original : change.current));
    return target.apply(*backend_, change);
}

QVariant CatalogServer::call(const QString& serverName, const QString& method, QVariantList& args) {
    const std::lock_guard lock(mutex_);
    const ServerObject::MethodEntry& entry = catalog_.find(serverName).method(method);
    Params shown;
    for (qsizetype i = 0; i < args.size(); ++i)
        shown.append({QString::number(i), entry.secretArguments.contains(int(i))
                                              ? QVariant(QStringLiteral("****"))
                                              : args.at(i)});
    log(method, QString(), shown);
    return entry.run(*backend_, args);
}

} // namespace appserver
