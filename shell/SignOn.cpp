#include "SignOn.h"

#include "host/core/Application.h"
#include "host/core/Exceptions.h"
#include "host/core/HostGlobals.h"
#include "host/core/SysUtils.h"

namespace shell {

void signOn(const Options& options) {
    const int company = host::StrToInt(options.company);
    if (company < -32768 || company > 32767)
        throw host::Exception(QStringLiteral("El código de empresa %1 no es válido").arg(company));
    gStCodiUsua = options.user;
    gStPassUsua = options.password;
    gStCodiEmpr = QString::number(company);
    gStTipoUsuario = QStringLiteral("A");
    host::Application()->Tag = company;
}

} // namespace shell
