// Answers to requests sent ahead as one batch, taken by the first later request that asks the
// same; any other request goes to the server.
#pragma once

#include "appserver/AppServer.h"

#include <memory>
#include <vector>

namespace host {

class PrefetchedAnswers final : public appserver::AppServer {
public:
    // Sends the requests to `server` as one batch at once.
    PrefetchedAnswers(std::shared_ptr<appserver::AppServer> server,
                      std::vector<appserver::BatchRequest> requests);

    appserver::SessionInfo signOn(const appserver::SignOn& credentials) override;
    appserver::ResultSet open(const QString& serverName, const QString& provider,
                              const QString& commandText, const appserver::Params& params) override;
    appserver::BatchedResult openBatched(const QString& serverName, const QString& provider,
                                         const QString& commandText,
                                         const appserver::Params& params, int firstRows) override;
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const appserver::RowChange& change) override;
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override;
    std::vector<appserver::BatchAnswer>
    batch(const std::vector<appserver::BatchRequest>& requests) override;

private:
    // The answer sent ahead for `request`, if one is left.
    std::optional<appserver::BatchAnswer> take(const appserver::BatchRequest& request);

    std::shared_ptr<appserver::AppServer> server_;
    std::vector<appserver::BatchRequest> requests_;
    std::vector<std::optional<appserver::BatchAnswer>> answers_;
};

} // namespace host
