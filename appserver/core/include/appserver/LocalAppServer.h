// The application server inside the client's process, serving the trusted local user.
#pragma once

#include <appserver/SessionServer.h>

#include <memory>
#include <mutex>

namespace appserver {

// Serves a session server's requests as the local user: no password is checked, the user type
// is "A", every company may be used and the last sign-on names the user.
class LocalAppServer : public AppServer {
public:
    explicit LocalAppServer(std::shared_ptr<SessionServer> sessions);
    // The local SQLite database file; throws Error as openSqliteServer does.
    explicit LocalAppServer(const QString& sqlitePath);

    // The server behind, for its settings and for requests of other identities.
    SessionServer& sessions() const { return *sessions_; }

    // Throws Error(NotFound) for a company the database does not hold.
    SessionInfo signOn(const SignOn& credentials) override;
    ResultSet open(const QString& serverName, const QString& provider, const QString& commandText,
                   const Params& params) override;
    BatchedResult openBatched(const QString& serverName, const QString& provider,
                              const QString& commandText, const Params& params,
                              int firstRows) override;
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const RowChange& change) override;
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override;
    // Runs the call on a thread of its own, while the calling thread waits.
    QVariant call(const QString& serverName, const QString& method, QVariantList& args,
                  CallProgress& progress, const std::function<void()>& waiting) override;

private:
    Identity localUser() const;

    std::shared_ptr<SessionServer> sessions_;
    mutable std::mutex mutex_; // guards the user's name, set by a sign-on from any thread
    Identity local_{{}, QStringLiteral("A"), {}, true};
};

} // namespace appserver
