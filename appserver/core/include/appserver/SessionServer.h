// The application server as a daemon reaches it: every request runs for a session identity.
#pragma once

#include <appserver/AppServer.h>

#include <chrono>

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

class SessionServer : public AppServer {
public:
    // The calls without an identity run for the local user: trusted, named by the last sign-on.
    using AppServer::apply;
    using AppServer::call;
    using AppServer::open;
    using AppServer::openBatched;

    virtual ResultSet open(const Identity& who, const QString& serverName, const QString& provider,
                           const QString& commandText, const Params& params) = 0;
    // The first `firstRows` rows, and a cursor for the rest that reads as `who` without the
    // server: it may be read from any thread, one at a time.
    virtual BatchedResult openBatched(const Identity& who, const QString& serverName,
                                      const QString& provider, const QString& commandText,
                                      const Params& params, int firstRows) = 0;
    virtual QVariantMap apply(const Identity& who, const QString& serverName,
                              const QString& provider, const RowChange& change) = 0;
    virtual QVariant call(const Identity& who, const QString& serverName, const QString& method,
                          QVariantList& args) = 0;

    // How long a client's statement may run before it is cancelled with Error(Timeout).
    virtual void setStatementTimeout(std::chrono::milliseconds timeout) = 0;
    // The most memory, in bytes, that the rows of one result may take; collecting more stops
    // with Error(Refused). 0, the default, sets no limit.
    virtual void setResultLimit(qint64 bytes) = 0;
};

} // namespace appserver
