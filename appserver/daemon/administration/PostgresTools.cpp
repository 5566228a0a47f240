/*
 * Finds a PostgreSQL client program among the installed versions and runs it as a child process,
 * blocking the caller until it ends. Host, port and user travel as arguments, the password in the
 * child's environment. Success returns nothing: the output is collected only to become the text of
 * the error when the program fails.
 */
#include "administration/PostgresTools.h"

#include <appserver/AppServer.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace appserver::daemon {
namespace {

// Debian keeps each major version's programs in /usr/lib/postgresql/N/bin; the newest can copy
// from every server it knows, while the one on PATH may be older than the server.
QString newestProgram(const QString& program) {
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList majors = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares the directory names as numbers, because as text "9" would sort ahead of "16". A
    // name that is not a number converts to 0 and so goes last.
    std::sort(majors.begin(), majors.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& major : majors) {
        const QFileInfo candidate(versions.filePath(major + QStringLiteral("/bin/") + program));
        if (candidate.isExecutable())
            return candidate.filePath();
    }
    // Reached only when no versioned directory holds an executable of that name.
    const QString onPath = QStandardPaths::findExecutable(program);
    if (onPath.isEmpty())
        throw Error(Error::Kind::Refused,
                    QStringLiteral("No se encontró %1: instale el paquete postgresql-client.")
                        .arg(program));
    return onPath;
}

} // namespace

void runPostgresTool(const QString& program, const db::PostgresLogin& login,
                     const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a separate list, so removing entries from the environment inside the loop
    // does not disturb the iteration.
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("QUENDAL_PG_")))
            environment.remove(name); // the program needs no other role's password
    }
    // With an empty password PGPASSWORD is left as inherited, and libpq looks for its other
    // sources; --no-password below makes the program fail instead of prompting.
    if (!login.password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), login.password);
    // Keeps an unreachable server from holding the caller indefinitely, since the waits below have
    // no limit of their own. A value already in the environment wins over these 10 seconds.
    if (!environment.contains(QStringLiteral("PGCONNECT_TIMEOUT")))
        environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QProcess process;
    process.setProcessEnvironment(environment);
    // Error output joins standard output, so the single readAll() below also gets the program's
    // explanation of a failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(newestProgram(program),
                  QStringList{QStringLiteral("--host"), login.host, QStringLiteral("--port"),
                              QString::number(login.port), QStringLiteral("--username"), login.user,
                              QStringLiteral("--no-password")} +
                      arguments);
    if (!process.waitForStarted(-1))
        throw Error(
            Error::Kind::Database,
            QStringLiteral("No se pudo ejecutar %1: %2").arg(program, process.errorString()));
    process.waitForFinished(-1);
    const QString said = QString::fromLocal8Bit(process.readAll()).trimmed();
    // The exit code means something only after a normal exit, so a crash is tested first. Both
    // texts go through one arg() call, so a percent sign in the program's output is not taken for
    // a placeholder.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(Error::Kind::Database,
                    QStringLiteral("%1 falló%2")
                        .arg(program, said.isEmpty() ? QString() : QStringLiteral(": ") + said));
}

} // namespace appserver::daemon
