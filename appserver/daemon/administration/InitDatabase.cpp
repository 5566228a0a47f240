#include "administration/InitDatabase.h"

#include "administration/PostgresSetUp.h"
#include "configuration/ServedDatabase.h"

#include <db/DemoData.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace appserver::daemon {
namespace {

// Creates the folder and every missing one above it for the daemon's user alone; a folder that
// exists is left as it is.
void makePrivateFolder(const QString& path) {
    if (QFileInfo::exists(path))
        return;
    makePrivateFolder(QFileInfo(path).absolutePath());
    if (!QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
        !QFileInfo(path).isDir())
        throw Error(
            Error::Kind::Refused,
            QStringLiteral("No se pudo crear la carpeta %1 para la base de datos.").arg(path));
}

QString demoNote(const NewDatabase& request) {
    return request.demo ? QStringLiteral(" con datos de demostración") : QString();
}

// A new SQLite file, readable by the daemon's user only; what it made.
QString createSqlite(const QString& file, const NewDatabase& request) {
    const QString path = QFileInfo(file).absoluteFilePath();
    makePrivateFolder(QFileInfo(path).absolutePath());
    if (request.demo)
        db::createDemoDatabase(path);
    else
        db::createSchema(path);
    return QStringLiteral("Base de datos %1 creada%2").arg(path, demoNote(request));
}

// The roles, the database and its grants on a PostgreSQL server; what it made.
QString createPostgres(const PostgresConfig& postgres, const NewDatabase& request) {
    const QStringList existed = setUpPostgres(
        postgres, request.owner, {request.admin, request.adminHost, request.adminPassword},
        [&request](const db::PostgresLogin& login) {
            if (request.demo)
                db::createDemoDatabase(login);
            else
                db::createSchema(login);
        },
        request.resetPasswords);
    QString made = QStringLiteral("Base de datos %1 creada en %2:%3 (dueño %4, escritor %5, "
                                  "lector %6)%7")
                       .arg(postgres.database, postgres.host)
                       .arg(postgres.port)
                       .arg(request.owner, postgres.writer, postgres.reader, demoNote(request));
    if (!existed.isEmpty())
        made += QStringLiteral("; estos roles ya existían y se usan como estaban%1: %2")
                    .arg(request.resetPasswords ? QStringLiteral(", con las contraseñas indicadas")
                                                : QString(),
                         existed.join(QStringLiteral(", ")));
    return made;
}

} // namespace

void initDatabase(const DatabaseConfig& config, const NewDatabase& request) {
    const QString made = config.kind == QLatin1String("sqlite")
                             ? createSqlite(config.file, request)
                             : createPostgres(config.postgres, request);
    // What the daemon checks before it serves: both roles, the reader's grants, the users.
    openServer(config);
    openUsers(config);
    std::printf("%s.\n", qPrintable(made));
}

} // namespace appserver::daemon
