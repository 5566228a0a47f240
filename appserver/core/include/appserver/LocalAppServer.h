// The application server running inside the client's process on a local SQLite database.
#pragma once

#include <appserver/SessionServer.h>

#include <chrono>
#include <functional>
#include <memory>

namespace appserver {

class LocalAppServer : public AppServer {
public:
    // Opens an existing database file; throws Error when it is missing, unreadable or not a
    // database.
    explicit LocalAppServer(const QString& sqlitePath);
    ~LocalAppServer() override;
    LocalAppServer(const LocalAppServer&) = delete;
    LocalAppServer& operator=(const LocalAppServer&) = delete;

    // Receives every open, apply and call that reaches a provider or method, in order:
    // open: provider, command text as received, parameters;
    // apply: provider, "INSERT", "UPDATE" or "DELETE", the new values (the original ones for a
    //        delete) as parameters named after their columns;
    // call: method name, empty text, the arguments as parameters named "0", "1", ... with
    //       secret arguments (the sign-on text) shown as "****".
    // Off by default. The log must not call back into the server.
    using StatementLog = std::function<void(const QString& provider, const QString& commandText,
                                            const Params& params)>;
    void setStatementLog(StatementLog log);

    // How long a client's statement may run before it is cancelled with Error(Timeout);
    // 10 seconds unless set.
    void setStatementTimeout(std::chrono::milliseconds timeout);

    // The same server for a caller that names the session of every request, as the daemon
    // does; the calls below run for the trusted local user.
    SessionServer& sessions();

    // The local database belongs to the local user: no password is checked, the user type is "A".
    SessionInfo signOn(const SignOn& credentials) override;
    ResultSet open(const QString& serverName, const QString& provider, const QString& commandText,
                   const Params& params) override;
    BatchedResult openBatched(const QString& serverName, const QString& provider,
                              const QString& commandText, const Params& params,
                              int firstRows) override;
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const RowChange& change) override;
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace appserver
