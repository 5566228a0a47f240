/*
 * Creates a new database on SQLite or PostgreSQL, then opens it the way the daemon does before
 * reporting success. The configured kind picks the branch, and each branch prepares the sentence
 * that is printed only at the end.
 */
#include "InitDatabase.h"

#include "BackEnd.h"
#include "PostgresSetUp.h"

#include <db/DemoData.h>

#include <QFileInfo>

#include <cstdio>

namespace appserver::daemon {

void initDatabase(const BackEndConfig& config, const NewDatabase& request) {
    QString made;
    if (config.kind == QLatin1String("sqlite")) {
        // Made absolute so that the final message names the file independently of the working
        // directory.
        const QString path = QFileInfo(config.database).absoluteFilePath();
        if (request.demo)
            db::createDemoDatabase(path);
        else
            db::createSchema(path);
        made = QStringLiteral("Base de datos %1 creada").arg(path);
    } else {
        const PostgresConfig& postgres = config.postgres;
        setUpPostgres(postgres, request.owner,
                      {request.admin, request.adminHost, request.adminPassword}, request.demo);
        made = QStringLiteral("Base de datos %1 creada en %2:%3 (dueño %4, escritor %5, lector %6)")
                   .arg(postgres.database, postgres.host)
                   .arg(postgres.port)
                   .arg(request.owner, postgres.writer, postgres.reader);
    }
    // What the daemon checks before it serves: both roles, the reader's grants, the users.
    openServer(config);
    openUsers(config);
    // Reached only if both opens above returned without throwing, so a database that fails those
    // checks is not announced as created.
    std::printf("%s%s.\n", qPrintable(made), request.demo ? " con datos de demostración" : "");
}

} // namespace appserver::daemon
