#include "EmbeddedServer.h"

#include "appserver/LocalAppServer.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "host/core/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace shell {

namespace {

// Whether the desktop's own demo file, which nobody else uses, was of an older version of the
// schema and is now up to date.
bool upgradedOwnDemo(const QString& path) {
    try {
        if (db::upgradeSchema(path).from == db::schemaVersion)
            return false;
    } catch (const std::runtime_error&) { // a newer version, or not ours: the server says which
        return false;
    }
    std::printf("Base de datos de demostración %s puesta al día a la versión %d del esquema\n",
                qPrintable(path), db::schemaVersion);
    return true;
}

std::shared_ptr<appserver::AppServer> serve(const QString& path, bool ownDemo) {
    try {
        return std::make_shared<appserver::LocalAppServer>(path);
    } catch (const appserver::Error&) {
        if (!ownDemo || !upgradedOwnDemo(path))
            throw;
    }
    return std::make_shared<appserver::LocalAppServer>(path);
}

} // namespace

std::shared_ptr<appserver::AppServer> openEmbeddedServer(const QString& path, bool ownDemo) {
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
        return serve(file.absoluteFilePath(), ownDemo);
    } catch (const appserver::Error& error) {
        throw host::EDatabaseError(error.message());
    } catch (const std::runtime_error& error) {
        throw host::EDatabaseError(QString::fromUtf8(error.what()));
    }
}

} // namespace shell
