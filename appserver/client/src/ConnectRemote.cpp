/*
 * Turns a protocol name and a "host:port" text into a server that reconnects by itself. Both are
 * checked before anything is dialled, and bad ones throw Error(Refused). ReconnectingAppServer
 * then runs the lambda at once, so a failed first connection throws from here too, and runs it
 * again after a loss.
 */
#include "appserver/ConnectRemote.h"

#include "appserver/ReconnectingAppServer.h"

#include <QUrl>

namespace appserver {

std::shared_ptr<AppServer> connectRemote(const QString& protocol, const QString& server,
                                         const QString& alias,
                                         ReconnectingAppServer::Notice notice) {
    Channel channel;
    if (protocol.compare(QLatin1String("tls"), Qt::CaseInsensitive) == 0)
        channel = Channel::Tls;
    else if (protocol.compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0)
        channel = Channel::LoopbackTcp;
    else
        throw Error(Error::Kind::Refused,
                    QStringLiteral("El protocolo %1 no llega a un servidor de aplicaciones remoto.")
                        .arg(protocol));

    // A scheme in front lets QUrl split the text: "db1:211" gives host db1 and port 211; "db1"
    // gives port -1 and is refused.
    const QUrl address(QStringLiteral("quendal://") + server);
    const int port = address.port();
    if (!address.isValid() || address.host().isEmpty() || port <= 0 || port > 65535 ||
        !address.path().isEmpty() || !address.userInfo().isEmpty())
        throw Error(
            Error::Kind::Refused,
            QStringLiteral("El servidor «%1» no tiene la forma máquina:puerto.").arg(server));

    RemoteOptions options;
    options.alias = alias;
    options.caFile = qEnvironmentVariable("QUENDAL_APPSERVER_CA");
    options.greetWithFirstRequest = true; // the sign-on follows at once
    // Captured by value, since reconnecting runs this long after the arguments are gone.
    return std::make_shared<ReconnectingAppServer>(
        [host = address.host(), port = quint16(port), channel, options] {
            return std::make_unique<RemoteAppServer>(host, port, channel, options);
        },
        std::move(notice));
}

} // namespace appserver
