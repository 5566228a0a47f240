/*
 * Connects to the chosen server, signs the user on and publishes the result to the rest of the
 * host. signOn loops over connecting and signing on, asking for credentials where that is allowed;
 * the server factory and the sign-on globals are set only after the loop has succeeded, so a
 * refused or cancelled sign-on leaves them as they were.
 */
#include "SignOn.h"

#include "EmbeddedServer.h"
#include "SignOnDialog.h"
#include "StatusPanel.h"

#include "appserver/ConnectRemote.h"
#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/SysUtils.h"
#include "host/core/data/Connection.h"

namespace shell {

namespace {

// A sign-on is tried this many times with what the user types before it fails.
constexpr int kAttempts = 3;

// The default alias is a path on this machine, so a remote server gets an empty alias unless the
// user named one.
std::shared_ptr<appserver::AppServer> connectTo(const Options& options) {
    return options.embeddedDefault()
               ? openEmbeddedServer(options.alias, !options.aliasGiven)
               : appserver::connectRemote(options.protocol, options.server,
                                          options.aliasGiven ? options.alias : QString(),
                                          showInStatusPanel);
}

} // namespace

void signOn(const Options& options) {
    const int company = host::StrToInt(options.company);
    // The bounds are those of a signed 16-bit integer: 32767 passes, 32768 is refused before any
    // connection is tried.
    if (company < -32768 || company > 32767)
        throw host::Exception(QStringLiteral("El código de empresa %1 no es válido").arg(company));
    // A network server without a password on the command line: the user types it.
    const bool ask =
        !options.embeddedDefault() && options.password.isEmpty() && !options.headless();
    QString user = options.user;
    QString password = options.password;
    QString refusal;
    std::shared_ptr<appserver::AppServer> server;
    appserver::SessionInfo session;
    for (int attempt = 1;; ++attempt) {
        if (ask && !askCredentials(user, password, refusal))
            host::Abort();
        try {
            server = connectTo(options);
            session = server->signOn({user, password, company});
            break;
        } catch (const appserver::Error& error) {
            // Only a refusal of the credentials is worth asking again; other errors end the loop
            // at once, as does the third refusal.
            if (!ask || error.kind() != appserver::Error::Kind::Auth || attempt == kAttempts)
                throw host::Exception(error.message());
            refusal = error.message();
        }
    }
    // The captured pointer keeps the server alive, and each call of the factory hands out this
    // same signed-on server.
    host::registerServerFactory(options.protocol, [server] { return server; });

    gStCodiUsua = session.user;
    gStPassUsua = password;
    gStCodiEmpr = QString::number(session.company);
    gStTipoUsuario = session.userType;
    host::Application()->Tag = session.company;
}

} // namespace shell
