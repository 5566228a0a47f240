// The application server over one back end: requests reach the registered server objects.
#pragma once

#include "Backend.h"
#include "ServerObjectRegistry.h"

#include <appserver/SessionServer.h>

#include <functional>
#include <memory>
#include <mutex>

namespace appserver {

class CatalogServer final : public SessionServer {
public:
    // Sees every request that reaches a provider or method, as LocalAppServer documents it.
    using StatementLog = std::function<void(const QString& provider, const QString& commandText,
                                            const Params& params)>;

    explicit CatalogServer(std::unique_ptr<Backend> backend);

    void setStatementLog(StatementLog log);
    void setStatementTimeout(std::chrono::milliseconds timeout) override;
    void setResultLimit(qint64 bytes) override;

    // The server trusts whoever reached it without an identity: the local user, named by this
    // sign-on for the later calls without one. The user type is "A". Throws Error(NotFound) for
    // a company the database does not hold.
    SessionInfo signOn(const SignOn& credentials) override;
    ResultSet open(const QString& serverName, const QString& provider, const QString& commandText,
                   const Params& params) override;
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const RowChange& change) override;
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override;
    BatchedResult openBatched(const QString& serverName, const QString& provider,
                              const QString& commandText, const Params& params,
                              int firstRows) override;

    ResultSet open(const Identity& who, const QString& serverName, const QString& provider,
                   const QString& commandText, const Params& params) override;
    BatchedResult openBatched(const Identity& who, const QString& serverName,
                              const QString& provider, const QString& commandText,
                              const Params& params, int firstRows) override;
    QVariantMap apply(const Identity& who, const QString& serverName, const QString& provider,
                      const RowChange& change) override;
    QVariant call(const Identity& who, const QString& serverName, const QString& method,
                  QVariantList& args) override;

private:
    void log(const QString& provider, const QString& commandText, const Params& params) const;
    Identity localUser();
    // The provider that an open reaches, once the open is logged.
    Provider& opened(const QString& serverName, const QString& provider, const QString& commandText,
                     const Params& params);

    std::mutex mutex_; // one request at a time: connections and caches are not shared
    std::unique_ptr<Backend> backend_;
    ServerObjectRegistry objects_;
    StatementLog statementLog_;
    Identity local_{{}, QStringLiteral("A"), {}, true};
};

} // namespace appserver
