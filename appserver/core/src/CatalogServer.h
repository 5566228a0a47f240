// The application server over one back end: requests reach the registered server objects.
#pragma once

#include "Backend.h"
#include "ServerObjectRegistry.h"

#include <appserver/SessionServer.h>

#include <memory>
#include <mutex>

namespace appserver {

class CatalogServer final : public SessionServer {
public:
    explicit CatalogServer(std::unique_ptr<Backend> backend);

    ResultSet open(const RequestContext& request, const QString& serverName,
                   const QString& provider, const QString& commandText,
                   const Params& params) override;
    BatchedResult openBatched(const RequestContext& request, const QString& serverName,
                              const QString& provider, const QString& commandText,
                              const Params& params, int firstRows) override;
    QVariantMap apply(const RequestContext& request, const QString& serverName,
                      const QString& provider, const RowChange& change) override;
    QVariant call(const RequestContext& request, const QString& serverName, const QString& method,
                  QVariantList& args) override;
    bool holdsCompany(int company) override;

    void setStatementTimeout(std::chrono::milliseconds timeout) override;
    void setResultLimit(qint64 bytes) override;
    void setStatementLog(StatementLog log) override;

private:
    void log(const QString& provider, const QString& commandText, const Params& params) const;
    // The back end, its client statements bounded by the request's deadline.
    Backend& backendFor(const RequestContext& request);
    // The provider that an open reaches, once the open is logged.
    Provider& opened(const QString& serverName, const QString& provider, const QString& commandText,
                     const Params& params);

    std::mutex mutex_; // one request at a time: connections and caches are not shared
    std::unique_ptr<Backend> backend_;
    ServerObjectRegistry objects_;
    StatementLog statementLog_;
    std::chrono::milliseconds statementTimeout_{std::chrono::seconds(10)};
};

} // namespace appserver
