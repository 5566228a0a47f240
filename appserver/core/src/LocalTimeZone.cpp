/*
 * Points TZ at /etc/localtime when it is unset and that file exists, then makes the C library take
 * it up.
 */
#include "appserver/LocalTimeZone.h"

#include <QFileInfo>

#include <ctime>

namespace appserver {

void nameLocalTimeZone() {
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}

} // namespace appserver
