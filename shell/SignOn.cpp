#include "SignOn.h"

#include "EmbeddedServer.h"
#include "StatusPanel.h"

#include "appserver/ConnectRemote.h"
#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/SysUtils.h"
#include "host/core/data/Connection.h"

namespace shell {

void signOn(const Options& options) {
    const int company = host::StrToInt(options.company);
    if (company < -32768 || company > 32767)
        throw host::Exception(QStringLiteral("El código de empresa %1 no es válido").arg(company));
    std::shared_ptr<appserver::AppServer> server;
    appserver::SessionInfo session;
    try {
        server = options.embeddedDefault()
                     ? openEmbeddedServer(options.alias)
                     : appserver::connectRemote(options.protocol, options.server,
                                                options.aliasGiven ? options.alias : QString(),
                                                showInStatusPanel);
        session = server->signOn({options.user, options.password, company});
    } catch (const appserver::Error& error) {
        throw host::Exception(error.message());
    }
    host::registerServerFactory(options.protocol, [server] { return server; });

    gStCodiUsua = session.user;
    gStPassUsua = options.password;
    gStCodiEmpr = QString::number(session.company);
    gStTipoUsuario = session.userType;
    host::Application()->Tag = session.company;
}

} // namespace shell
