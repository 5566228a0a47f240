#include "appserver/RemoteAppServer.h"

#include "BlockingChannel.h"
#include "ConnectFailure.h"

#include <appserver/protocol/Messages.h>
#include <appserver/protocol/ProtocolError.h>
#include <appserver/protocol/Types.h>

#include <appserver/RowCollector.h>

#include <QHostAddress>
#include <QScopeGuard>

#include <algorithm>
#include <deque>
#include <map>
#include <set>

namespace appserver {
namespace {

using protocol::Operation;

// LoopbackTcp carries the password in the clear, so it never leaves this machine.
QString loopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost).toString();
    // Another host name does not parse as an address and so is not loopback: it is refused without
    // being looked up.
    if (!QHostAddress(host).isLoopback())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El protocolo tcp sólo llega a un servidor de aplicaciones en "
                                   "esta máquina; use tls para %1.")
                        .arg(host));
    return host;
}

} // namespace

struct RemoteAppServer::Impl {
    // loopbackHost() runs while the channel's arguments are evaluated, so a refused host throws
    // before any connection is opened.
    Impl(const QString& host, quint16 port, Channel channel, const RemoteOptions& options,
         QDeadlineTimer deadline)
        : channel(channel == Channel::LoopbackTcp ? loopbackHost(host) : host, port, channel,
                  options.caFile, deadline),
          callTimeout(options.callTimeout), plain(channel == Channel::LoopbackTcp) {}

    // Runs `decode` on what the daemon sent; a malformed answer ends the connection.
    template <typename Decode> auto decoded(Decode decode) {
        // Pass only decoding in here: any Error thrown inside closes the connection. The refusal
        // of a single request is therefore thrown by exchange(), outside this function. Neither
        // fail() returns, so no value is needed after the handlers.
        try {
            return decode();
        } catch (const protocol::ProtocolError& error) {
            channel.fail(error.message());
        } catch (const Error& error) { // the daemon refused and closes the connection
            channel.fail(error);
        }
    }

    void sendHello(const QString& alias, QDeadlineTimer deadline) {
        channel.send(protocol::encode(protocol::ClientHello{protocol::protocolVersion, alias})
                         .toCborValue()
                         .toCbor(),
                     deadline);
        awaitingHello = true;
    }

    void readHello(QDeadlineTimer deadline) {
        awaitingHello = false;
        const std::optional<QByteArray> answer = [&] {
            try {
                return channel.receive(deadline);
            } catch (const Error& error) {
                // A TLS daemon closes a plain connection without a word.
                if (plain && error.kind() == Error::Kind::Transport)
                    throw Error(Error::Kind::Transport, client::tlsRequired(channel.label()));
                throw;
            }
        }();
        if (!answer)
            channel.fail(QStringLiteral("el servidor no respondió al saludo"));
        const protocol::ServerHello hello =
            decoded([&] { return protocol::decodeServerHello(*answer); });
        if (hello.version != protocol::protocolVersion)
            channel.fail(QStringLiteral("el servidor usa la versión %1 del protocolo y este "
                                        "cliente la %2")
                             .arg(hello.version)
                             .arg(protocol::protocolVersion));
        channel.setMaxFrame(hello.maxFrame);
    }

    // Sends one request, whose reply is then awaited by its id.
    // Only a sign-on goes out before the hello's answer has come, with which the daemon's
    // largest message is known. Nothing is sent while a request that may be stopped waits for
    // its reply, from `waiting` either: that reply would be skipped.
    quint64 post(Operation operation, const QByteArray& arguments, QDeadlineTimer deadline,
                 bool stoppable = false) {
        if (watching)
            throw Error(Error::Kind::Refused,
                        QStringLiteral("El servidor de aplicaciones %1 está ocupado con otra "
                                       "operación; inténtelo de nuevo cuando termine.")
                            .arg(channel.label()));
        channel.requireUsable();
        if (awaitingHello && operation != Operation::SignOn)
            readHello(deadline);
        protocol::Request request{++lastId, operation, callTimeout, arguments};
        request.stoppable = stoppable;
        channel.send(protocol::encode(request), deadline);
        return request.id;
    }

    // A request whose reply is awaited later, whatever is exchanged meanwhile.
    quint64 postAhead(Operation operation, const QByteArray& arguments) {
        const quint64 id = post(operation, arguments, QDeadlineTimer(callTimeout));
        ahead.insert(id);
        return id;
    }

    // Gives up the reply to a request posted ahead.
    void forget(quint64 id) {
        ahead.erase(id);
        kept.erase(id);
    }

    // Gives up the replies to every request posted ahead; their callers ask again.
    void forgetAhead() {
        ahead.clear();
        kept.clear();
        ++aheadGeneration;
    }

    // The reply to request `id`. Replies to requests posted ahead are kept until they are
    // awaited; replies to earlier requests whose deadline passed are skipped. With `progress`,
    // `waiting` is called every tenth of a second meanwhile, and once `progress` says stop, the
    // daemon is asked to stop the request.
    protocol::Reply awaitReply(quint64 id, QDeadlineTimer deadline,
                               CallProgress* progress = nullptr,
                               const std::function<void()>& waiting = {}) {
        if (awaitingHello)
            readHello(deadline);
        ahead.erase(id);
        if (auto early = kept.extract(id))
            return std::move(early.mapped());
        bool stopAsked = false;
        for (;;) {
            std::optional<QByteArray> message;
            if (progress) {
                message = channel.receive(
                    QDeadlineTimer(std::min<qint64>(deadline.remainingTime(), 100)));
                if (!message && !deadline.hasExpired()) {
                    {
                        watching = true;
                        const auto watched = qScopeGuard([this] { watching = false; });
                        waiting();
                    }
                    if (progress->stop && !stopAsked) {
                        stopAsked = true;
                        post(Operation::Stop, protocol::encodeStopArguments(id), deadline);
                    }
                    continue;
                }
            } else {
                message = channel.receive(deadline);
            }
            if (!message)
                throw Error(Error::Kind::Timeout,
                            QStringLiteral("El servidor de aplicaciones %1 no respondió a tiempo "
                                           "(%2 s).")
                                .arg(channel.label())
                                .arg(double(callTimeout.count()) / 1000.0));
            protocol::Reply reply = decoded([&] { return protocol::decodeReply(*message); });
            if (reply.id == 0 && reply.failure) // about the whole connection, which is closing
                channel.fail(Error(reply.failure->kind, reply.failure->message));
            if (reply.id == id)
                return reply;
            if (ahead.count(reply.id) > 0)
                kept.emplace(reply.id, std::move(reply));
        }
    }

    // The result of the reply to request `id`, or its error thrown; with `progress`, as
    // awaitReply says.
    QByteArray resultOf(quint64 id, QDeadlineTimer deadline, CallProgress* progress = nullptr,
                        const std::function<void()>& waiting = {}) {
        protocol::Reply reply = awaitReply(id, deadline, progress, waiting);
        if (reply.failure)
            throw Error(reply.failure->kind, reply.failure->message);
        return std::move(reply.result);
    }

    // Sends one request and waits for its reply; one with `progress` may be stopped.
    QByteArray exchange(Operation operation, const QByteArray& arguments,
                        CallProgress* progress = nullptr,
                        const std::function<void()>& waiting = {}) {
        const QDeadlineTimer deadline(callTimeout);
        return resultOf(post(operation, arguments, deadline, progress != nullptr), deadline,
                        progress, waiting);
    }

    client::BlockingChannel channel;
    std::chrono::milliseconds callTimeout;
    bool plain; // unencrypted TCP
    bool awaitingHello = false;
    quint64 lastId = 0;
    bool watching = false;                   // a request that may be stopped waits for its reply
    quint64 aheadGeneration = 0;             // counts forgetAhead()
    std::set<quint64> ahead;                 // posted ahead, their replies not yet awaited
    std::map<quint64, protocol::Reply> kept; // replies to those, come before they were awaited
};

RemoteAppServer::RemoteAppServer(const QString& host, quint16 port, Channel channel,
                                 const RemoteOptions& options) {
    const QDeadlineTimer deadline(options.connectTimeout); // connecting and the hello
    d_ = std::make_shared<Impl>(host, port, channel, options, deadline);
    d_->sendHello(options.alias, deadline);
    if (!options.greetWithFirstRequest)
        d_->readHello(deadline);
}

RemoteAppServer::~RemoteAppServer() = default;

bool RemoteAppServer::isConnected() {
    return d_->channel.isOpen();
}

void RemoteAppServer::setCallTimeout(std::chrono::milliseconds timeout) {
    // Zero would give each call a deadline that has already passed, so 0 becomes 1 ms.
    d_->callTimeout = std::max(timeout, std::chrono::milliseconds(1));
}

// The daemon gives up the session's cursors with a sign-on; so does this side with what they
// asked for ahead, which was read as the user before.
SessionInfo RemoteAppServer::signOn(const SignOn& credentials) {
    d_->forgetAhead();
    const QByteArray result = d_->exchange(Operation::SignOn, protocol::encode(credentials));
    return d_->decoded([&] { return protocol::decodeSessionInfo(result); });
}

ResultSet RemoteAppServer::open(const QString& serverName, const QString& provider,
                                const QString& commandText, const Params& params) {
    const QByteArray result = d_->exchange(
        Operation::Open,
        protocol::encode(protocol::OpenArguments{serverName, provider, commandText, params}));
    return d_->decoded([&] { return protocol::decodeResultSet(result); });
}

// Reads the rows the daemon kept, in as many fetches as it takes. While the rows of one fetch
// are read, the next is already asked for, so that the daemon reads them meanwhile; rows that
// came beyond those asked for wait for the next call.
class RemoteAppServer::Cursor final : public RowCursor {
public:
    Cursor(const std::shared_ptr<Impl>& server, quint64 number, QList<Column> columns)
        : server_(server), number_(number), columns_(std::move(columns)) {}
    ~Cursor() override {
        const std::shared_ptr<Impl> server = server_.lock();
        if (!server)
            return;
        if (ahead_ && aheadGeneration_ == server->aheadGeneration)
            server->forget(*ahead_);
        if (done_ || !server->channel.isOpen())
            return;
        try {
            server->exchange(Operation::Release,
                             protocol::encode(protocol::CursorArguments{number_, 0}));
        } catch (const Error&) { // the daemon gives the cursor up with the session anyway
        }
    }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    QList<Row> next(int count) override {
        RowCollector rows(columns_);
        nextInto(count, rows);
        return rows.take();
    }

    // Each fetch's rows go from the reply straight into the sink.
    int nextInto(int count, RowSink& sink) override {
        int delivered = 0;
        while (delivered < count) {
            if (!held_ || held_->left() == 0) {
                held_.reset();
                if (done_)
                    break;
                receive(count - delivered);
            }
            delivered +=
                server()->decoded([&] { return held_->readInto(sink, count - delivered); });
        }
        return delivered;
    }

private:
    std::shared_ptr<Impl> server() const {
        std::shared_ptr<Impl> server = server_.lock();
        if (!server)
            throw Error(Error::Kind::Transport,
                        QStringLiteral("Se cerró la conexión con el servidor de aplicaciones "
                                       "antes de leer todas las filas; vuelva a abrir los "
                                       "datos."));
        return server;
    }

    // The reply of the fetch asked for ahead, or of one for `wanted` rows now; then the next
    // fetch goes out, for the rows still wanted or as many as came.
    void receive(int wanted) {
        const std::shared_ptr<Impl> server = this->server();
        if (aheadGeneration_ != server->aheadGeneration)
            ahead_.reset(); // given up by a sign-on
        done_ = true;       // unless the daemon says there are more
        const QByteArray reply = ahead_ ? server->resultOf(*std::exchange(ahead_, std::nullopt),
                                                           QDeadlineTimer(server->callTimeout))
                                        : server->exchange(Operation::Fetch, arguments(wanted));
        server->decoded([&] { held_.emplace(reply, columns_); });
        done_ = !held_->more();
        aheadGeneration_ = server->aheadGeneration;
        if (!done_)
            ahead_ = server->postAhead(Operation::Fetch,
                                       arguments(std::max(wanted - held_->left(), held_->left())));
    }

    QByteArray arguments(int count) const {
        return protocol::encode(protocol::CursorArguments{number_, count});
    }

    std::weak_ptr<Impl> server_;
    quint64 number_;
    QList<Column> columns_;
    std::optional<protocol::FetchedRowsReader> held_; // the rows of the last fetch not yet read
    quint64 aheadGeneration_ = 0;  // the server's, when the fetch ahead was asked for
    std::optional<quint64> ahead_; // the fetch asked for ahead
    bool done_ = false;            // the daemon has given its last row
};

namespace {

// The operation and the arguments of a request of a batch.
std::pair<Operation, QByteArray> encoded(const BatchRequest& request) {
    if (const auto* read = std::get_if<OpenRequest>(&request))
        return {Operation::Open, protocol::encode(protocol::OpenArguments{
                                     read->serverName, read->provider, read->commandText,
                                     read->params, std::max(read->firstRows, 1)})};
    if (const auto* change = std::get_if<ApplyRequest>(&request))
        return {Operation::Apply, protocol::encode(protocol::ApplyArguments{
                                      change->serverName, change->provider, change->change})};
    const auto& method = std::get<CallRequest>(request);
    return {Operation::Call, protocol::encode(protocol::CallArguments{method.serverName,
                                                                      method.method, method.args})};
}

} // namespace

BatchedResult RemoteAppServer::opened(const QByteArray& result) {
    protocol::OpenedResult opened =
        d_->decoded([&] { return protocol::decodeOpenedResult(result); });
    BatchedResult batched{std::move(opened.result), nullptr};
    if (opened.cursor != 0)
        batched.rest = std::make_unique<Cursor>(d_, opened.cursor, batched.first.columns);
    return batched;
}

BatchedResult RemoteAppServer::openBatched(const QString& serverName, const QString& provider,
                                           const QString& commandText, const Params& params,
                                           int firstRows) {
    return opened(d_->exchange(
        Operation::Open, protocol::encode(protocol::OpenArguments{
                             serverName, provider, commandText, params, std::max(firstRows, 1)})));
}

QVariantMap RemoteAppServer::apply(const QString& serverName, const QString& provider,
                                   const RowChange& change) {
    const QByteArray result = d_->exchange(
        Operation::Apply, protocol::encode(protocol::ApplyArguments{serverName, provider, change}));
    return d_->decoded([&] { return protocol::decodeRow(result); });
}

QVariant RemoteAppServer::call(const QString& serverName, const QString& method,
                               QVariantList& args) {
    const QByteArray result = d_->exchange(
        Operation::Call, protocol::encode(protocol::CallArguments{serverName, method, args}));
    protocol::CallResult answer = d_->decoded([&] { return protocol::decodeCallResult(result); });
    args = std::move(answer.args);
    return answer.value;
}

// The requests are written before their replies are read, a bounded number ahead, and the
// daemon answers a session's requests one at a time in order of arrival.
std::vector<BatchAnswer> RemoteAppServer::batch(const std::vector<BatchRequest>& requests) {
    constexpr std::size_t ahead = 64;
    std::vector<BatchAnswer> answers(requests.size());
    std::deque<std::pair<quint64, QDeadlineTimer>> waiting; // sent, oldest first
    std::size_t sent = 0;
    for (std::size_t done = 0; done < requests.size(); ++done) {
        while (sent < requests.size() && waiting.size() < ahead) {
            const QDeadlineTimer deadline(d_->callTimeout);
            const auto [operation, arguments] = encoded(requests[sent++]);
            waiting.emplace_back(d_->post(operation, arguments, deadline), deadline);
        }
        const auto [id, deadline] = waiting.front();
        waiting.pop_front();
        protocol::Reply reply = d_->awaitReply(id, deadline);
        BatchAnswer& answer = answers[done];
        if (reply.failure) {
            answer.error = Error(reply.failure->kind, reply.failure->message);
        } else if (std::holds_alternative<OpenRequest>(requests[done])) {
            answer.opened = opened(reply.result);
        } else if (std::holds_alternative<ApplyRequest>(requests[done])) {
            answer.stored = d_->decoded([&] { return protocol::decodeRow(reply.result); });
        } else {
            protocol::CallResult result =
                d_->decoded([&] { return protocol::decodeCallResult(reply.result); });
            answer.value = std::move(result.value);
            answer.args = std::move(result.args);
        }
    }
    return answers;
}

QVariant RemoteAppServer::call(const QString& serverName, const QString& method, QVariantList& args,
                               CallProgress& progress, const std::function<void()>& waiting) {
    const QByteArray result = d_->exchange(
        Operation::Call, protocol::encode(protocol::CallArguments{serverName, method, args}),
        &progress, waiting);
    protocol::CallResult answer = d_->decoded([&] { return protocol::decodeCallResult(result); });
    args = std::move(answer.args);
    return answer.value;
}

} // namespace appserver
