// A remote application server that outlives the daemon's restarts and dropped connections.
#pragma once

#include <appserver/RemoteAppServer.h>

#include <functional>
#include <memory>
#include <optional>

namespace appserver {

// Before each request it looks at the connection; when the daemon has closed it, it connects
// and signs on again with the same user, password and company, says so through the notice and
// then sends the request. A request during which the connection was lost is not sent again,
// since the daemon may have carried it out: it fails with Error(Transport), and the next
// request reconnects. While the daemon cannot be reached every request fails with
// Error(Transport) and leaves nothing changed.
class ReconnectingAppServer final : public AppServer {
public:
    using Connect = std::function<std::unique_ptr<RemoteAppServer>()>;
    using Notice = std::function<void(const QString& message)>;

    // Connects at once; throws as `connect` does.
    ReconnectingAppServer(Connect connect, Notice notice);

    SessionInfo signOn(const SignOn& credentials) override;
    ResultSet open(const QString& serverName, const QString& provider, const QString& commandText,
                   const Params& params) override;
    // The cursor reads on the connection it was opened on, and fails once that is replaced.
    BatchedResult openBatched(const QString& serverName, const QString& provider,
                              const QString& commandText, const Params& params,
                              int firstRows) override;
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const RowChange& change) override;
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override;
    std::vector<BatchAnswer> batch(const std::vector<BatchRequest>& requests) override;
    bool sendsBatchesTogether() const override { return true; }
    QVariant call(const QString& serverName, const QString& method, QVariantList& args,
                  CallProgress& progress, const std::function<void()>& waiting) override;

private:
    RemoteAppServer& connected();

    Connect connect_;
    Notice notice_;
    std::unique_ptr<RemoteAppServer> server_;
    std::optional<SignOn> credentials_; // of the last sign-on the daemon accepted
};

} // namespace appserver
