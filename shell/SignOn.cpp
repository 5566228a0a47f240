#include "SignOn.h"

#include "EmbeddedServer.h"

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
    if (!options.embeddedDefault())
        throw host::Exception(
            QStringLiteral("El protocolo %1 aún no está disponible en este anfitrión")
                .arg(options.protocol));

    const std::shared_ptr<appserver::AppServer> server = openEmbeddedServer(options.alias);
    appserver::SessionInfo session;
    try {
        session = server->signOn({options.user, options.password, company});
    } catch (const appserver::Error& error) {
        throw host::Exception(error.message());
    }
    host::registerServerFactory(QStringLiteral("local"), [server] { return server; });

    gStCodiUsua = session.user;
    gStPassUsua = options.password;
    gStCodiEmpr = QString::number(session.company);
    gStTipoUsuario = session.userType;
    host::Application()->Tag = session.company;
}

} // namespace shell
