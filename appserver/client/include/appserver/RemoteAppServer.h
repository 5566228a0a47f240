// The application server of a quendal-appserver daemon, reached over the network.
#pragma once

#include <appserver/AppServer.h>

#include <chrono>
#include <memory>

namespace appserver {

enum class Channel {
    Tls,         // TLS 1.3; the daemon's certificate is checked against the trusted authorities
    LoopbackTcp, // unencrypted, to this machine only: tests and local tools
};

struct RemoteOptions {
    QString alias;  // the database the daemon must serve; empty for whichever it serves
    QString caFile; // PEM certificates trusted besides the system's
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds callTimeout{30'000};
    // The hello's answer is read with the first request's, so that a sign-on travels with the
    // hello in one round trip; a daemon that refuses the hello then fails that request, with
    // the error the constructor would have thrown.
    bool greetWithFirstRequest = false;
};

// Each call blocks until its reply arrives or its deadline passes. Use it from the thread that
// created it. The connection is never re-established: once it has failed, every call throws
// Error(Transport), and a new session needs a new RemoteAppServer and a new sign-on
// (ReconnectingAppServer does that).
class RemoteAppServer final : public AppServer {
public:
    // Connects and exchanges the hello (or sends it, with greetWithFirstRequest). Throws
    // Error(Refused) for LoopbackTcp to another machine, Error(Transport) when the daemon cannot
    // be reached, the TLS handshake or the certificate check fails, or the daemon refuses the
    // connection.
    RemoteAppServer(const QString& host, quint16 port, Channel channel,
                    const RemoteOptions& options = {});
    ~RemoteAppServer() override;
    RemoteAppServer(const RemoteAppServer&) = delete;
    RemoteAppServer& operator=(const RemoteAppServer&) = delete;

    // Whether the connection still stands, as far as this machine can tell without sending
    // anything: a daemon that closed it or went away is noticed here.
    bool isConnected();

    // How long each later call waits for its reply before it throws Error(Timeout). The daemon
    // stops working on a call whose deadline has passed; the connection stays usable.
    void setCallTimeout(std::chrono::milliseconds timeout);

    // The daemon checks the password and the company; a refusal is Error(Auth). Every other
    // call is refused with Error(Auth) until a sign-on has succeeded.
    SessionInfo signOn(const SignOn& credentials) override;
    ResultSet open(const QString& serverName, const QString& provider, const QString& commandText,
                   const Params& params) override;
    // The rest of the rows stay with the daemon until the cursor reads them, in batches that
    // each fit in a message. Dropping the cursor gives them up; once this server is gone, or
    // its connection has failed, the cursor throws Error(Transport).
    BatchedResult openBatched(const QString& serverName, const QString& provider,
                              const QString& commandText, const Params& params,
                              int firstRows) override;
    QVariantMap apply(const QString& serverName, const QString& provider,
                      const RowChange& change) override;
    QVariant call(const QString& serverName, const QString& method, QVariantList& args) override;
    // One round trip for the whole batch, unless it is very long; each request waits its call
    // timeout from when it was sent.
    std::vector<BatchAnswer> batch(const std::vector<BatchRequest>& requests) override;
    bool sendsBatchesTogether() const override { return true; }
    // The daemon stops the call when asked; it does not count its progress. While `waiting`
    // runs, every other call is refused with Error(Refused).
    QVariant call(const QString& serverName, const QString& method, QVariantList& args,
                  CallProgress& progress, const std::function<void()>& waiting) override;

private:
    struct Impl;
    class Cursor;
    BatchedResult opened(const QByteArray& result);
    std::shared_ptr<Impl> d_; // shared with the cursors, which must not outlive it
};

} // namespace appserver
