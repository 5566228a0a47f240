/*
 * Asks the PostgreSQL server how it confirms commits and puts the answer into one sentence for the
 * operator. It opens a connection of its own for a single query and closes it on return; a failed
 * query throws Error.
 */
#include "configuration/PostgresCommits.h"

#include "pq/Connect.h"

#include <libpq-fe.h>

#include <memory>

namespace appserver::daemon {

QString describeCommits(const PostgresConfig& config) {
    // Connects as the writer and to a server that accepts writes, because both settings can differ
    // by role and by server and the writer's commits are the ones described.
    const pq::Connection connection =
        pq::connect(config.host, config.port, config.database, config.writer, config.writerPassword,
                    {}, pq::Target::ReadWrite);
    // The result is released on every path, including the throw below. A null result counts as a
    // failed status.
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(connection.get(), "SELECT pg_catalog.current_setting('synchronous_commit'), "
                                 "pg_catalog.current_setting('synchronous_standby_names')"),
        &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw Error(Error::Kind::Database,
                    QStringLiteral("No se pudo saber cómo confirma los cambios la base de datos: "
                                   "%1")
                        .arg(QString::fromUtf8(PQerrorMessage(connection.get())).trimmed()));
    // With "on" and no standbys named, commits are asynchronous; "on" with "s1" makes them
    // synchronous.
    const QString commit = QString::fromUtf8(PQgetvalue(result.get(), 0, 0));
    const QString standbys = QString::fromUtf8(PQgetvalue(result.get(), 0, 1));
    // on, remote_write and remote_apply wait for the standbys named; local and off never do.
    const bool waits =
        !standbys.isEmpty() && commit != QLatin1String("local") && commit != QLatin1String("off");
    const QString settings = QStringLiteral("synchronous_commit = %1, synchronous_standby_names = "
                                            "'%2'")
                                 .arg(commit, standbys);
    return waits ? QStringLiteral("Confirmaciones síncronas: cada cambio confirmado está también "
                                  "en una réplica (%1).")
                       .arg(settings)
                 : QStringLiteral("Confirmaciones asíncronas: si el servidor principal falla, "
                                  "se pueden perder los últimos cambios confirmados (%1).")
                       .arg(settings);
}

} // namespace appserver::daemon
