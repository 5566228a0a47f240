// The messages of the protocol: the hello that opens a connection, requests and their replies.
// The hellos and the errors are CBOR maps, which every version of the protocol reads, so that
// a client of another version learns why it is refused; requests and results travel in the
// compact form.
#pragma once

#include <appserver/AppServer.h>

#include <QCborMap>

#include <chrono>
#include <optional>

namespace appserver::protocol {

inline constexpr qint64 protocolVersion = 2;
inline constexpr qint64 defaultMaxFrame = 16 * 1024 * 1024;

// The client's first message: its protocol version and the database it means to use (empty:
// whichever the daemon serves).
struct ClientHello {
    qint64 version = protocolVersion;
    QString alias;
};

// The daemon's answer to the hello: its version and the largest message it accepts or sends.
struct ServerHello {
    qint64 version = protocolVersion;
    qint64 maxFrame = defaultMaxFrame;
};

// Fetch reads further rows of a result opened in batches, Release gives its cursor up. Stop asks
// the daemon to stop the running request whose id its arguments hold, when that request said it
// may be stopped; it has no reply of its own.
enum class Operation { SignOn, Open, Apply, Call, Fetch, Release, Stop };

// One call. The deadline is how long the client waits for the reply, counted from sending.
struct Request {
    quint64 id = 0;
    Operation operation = Operation::SignOn;
    std::chrono::milliseconds deadline{0};
    QByteArray arguments; // in the form of the operation's arguments (Types.h)
    // The client may ask to stop it while it runs: the daemon then runs it where it can still
    // read the client's requests.
    bool stoppable = false;
};

struct Failure {
    Error::Kind kind = Error::Kind::Transport;
    QString message;
};

// The answer to the request of the same id: a result, or an error meant for the user. An
// error with id 0 concerns the whole connection, which the daemon closes after sending it.
struct Reply {
    quint64 id = 0;
    QByteArray result;
    std::optional<Failure> failure;
};

// Decoders take a message's body and throw ProtocolError for a message of another kind or
// shape; a request must carry a positive deadline and a non-zero id.
QCborMap encode(const ClientHello& hello);
ClientHello decodeClientHello(QByteArrayView body);

QCborMap encode(const ServerHello& hello);
// Throws the Error that the daemon sent in place of its hello.
ServerHello decodeServerHello(QByteArrayView body);

QByteArray encode(const Request& request);
Request decodeRequest(QByteArrayView body);

QByteArray encode(const Reply& reply);
Reply decodeReply(QByteArrayView body);
// Starts the body of a result to request `id` in `frame`; the result's bytes follow.
void beginResult(QByteArray& frame, quint64 id);

// A reply that carries `error`.
Reply failed(quint64 id, const Error& error);

} // namespace appserver::protocol
