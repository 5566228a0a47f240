/*
 * Opens the local database behind an in-process server, making a demo database first when the file
 * is missing. Failures caught as appserver::Error or std::runtime_error leave as
 * host::EDatabaseError, so callers see the host's own type.
 */
#include "EmbeddedServer.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "host/core/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace shell {

std::shared_ptr<appserver::AppServer> openEmbeddedServer(const QString& path) {
    const QFileInfo file(path);
    try {
        if (!file.exists()) {
            if (!QDir().mkpath(file.absolutePath()))
                throw host::Exception(
                    QStringLiteral("No se pudo crear la carpeta %1").arg(file.absolutePath()));
            db::createDemoDatabase(file.absoluteFilePath());
            std::printf("Base de datos de demostración creada en %s\n",
                        qPrintable(file.absoluteFilePath()));
        }
        // On the embedded default the local user who owns the database file is trusted.
        if (QFileInfo(path).ownerId() != ::geteuid())
            throw host::Exception(
                QStringLiteral("La base de datos %1 pertenece a otro usuario del sistema")
                    .arg(file.absoluteFilePath()));
        return std::make_shared<appserver::LocalAppServer>(file.absoluteFilePath());
    } catch (const appserver::Error& error) {
        throw host::EDatabaseError(error.message());
    } catch (const std::runtime_error& error) {
        throw host::EDatabaseError(QString::fromUtf8(error.what()));
    }
}

} // namespace shell
