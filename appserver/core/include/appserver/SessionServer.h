// The application server as a daemon reaches it: every request runs for a session identity.
#pragma once

#include <appserver/AppServer.h>

#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace appserver {

// Who a request runs for. A daemon fixes it at sign-on from its own user records; nothing a
// request carries changes it.
struct Identity {
    QString user; // user code, as stored
    QString userType;
    QList<int> companies; // the companies whose rows the session may read and change
    // The local user of an embedded server: every company and every user's notes.
    bool trusted = false;
    // The sign-on this identity comes from, unique within the server; 0 for the local user.
    quint64 session = 0;

    bool mayUse(int company) const { return trusted || companies.contains(company); }
};

// What a request carries besides its arguments: who it runs for, and until when its caller
// waits. Client statements stop at that deadline or at the server's statement timeout, whichever
// comes first.
// A long request counts its progress into `progress`, when there is one, and stops when it
// asks.
struct RequestContext {
    RequestContext(Identity who, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                   CallProgress* progress = nullptr)
        : who(std::move(who)), deadline(deadline), progress(progress) {}

    Identity who;
    QDeadlineTimer deadline;
    CallProgress* progress; // the caller's, for as long as the request runs
};

class SessionServer {
public:
    virtual ~SessionServer() = default;

    // Runs a provider's statement: the client's command text (empty for providers with a
    // statement of their own) with its parameters.
    virtual ResultSet open(const RequestContext& request, const QString& serverName,
                           const QString& provider, const QString& commandText,
                           const Params& params) = 0;
    // The first `firstRows` rows, and a cursor for the rest that reads as the request's identity
    // without the server: it may be read from any thread, one at a time.
    virtual BatchedResult openBatched(const RequestContext& request, const QString& serverName,
                                      const QString& provider, const QString& commandText,
                                      const Params& params, int firstRows) = 0;
    // Applies one row change through a main-table provider and returns the row as stored.
    virtual QVariantMap apply(const RequestContext& request, const QString& serverName,
                              const QString& provider, const RowChange& change) = 0;
    // Late-bound method call; arguments passed by reference are written back into `args`.
    virtual QVariant call(const RequestContext& request, const QString& serverName,
                          const QString& method, QVariantList& args) = 0;

    // Whether the database holds the company.
    virtual bool holdsCompany(int company) = 0;

    // How long a client's statement may run before it is cancelled with Error(Timeout);
    // 10 seconds unless set.
    virtual void setStatementTimeout(std::chrono::milliseconds timeout) = 0;
    // The most memory, in bytes, that the rows of one result may take; collecting more stops
    // with Error(Refused). 0, the default, sets no limit.
    virtual void setResultLimit(qint64 bytes) = 0;

    // Receives every open, apply and call that reaches a provider or method, in order:
    // open: provider, command text as received, parameters;
    // apply: provider, "INSERT", "UPDATE" or "DELETE", the new values (the original ones for a
    //        delete) as parameters named after their columns;
    // call: method name, empty text, the arguments as parameters named "0", "1", ... with
    //       secret arguments (the sign-on text) shown as "****".
    // Off by default. The log must not call back into the server.
    using StatementLog = std::function<void(const QString& provider, const QString& commandText,
                                            const Params& params)>;
    virtual void setStatementLog(StatementLog log) = 0;
};

} // namespace appserver
