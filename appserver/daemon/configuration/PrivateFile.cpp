/*
 * Judges from a file's owner, group and mode bits whether other users are kept out, and turns a
 * failed check into a ConfigError. The database check runs the same test on three paths.
 */
#include "configuration/PrivateFile.h"

#include "configuration/Config.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace appserver::daemon {

bool closedToOthers(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return true;
    if (status.st_mode & (S_IWGRP | S_IROTH | S_IWOTH))
        return false;
    // Mode 0640 owned by root passes when the file's group is this process's effective group; with
    // another owner it fails, and 0600 passes whoever owns it.
    return !(status.st_mode & S_IRGRP) ||
           (status.st_uid == 0 && ::geteuid() != 0 && status.st_gid == ::getegid());
}

void requirePrivateFile(const QString& path, const QString& what) {
    if (!closedToOthers(path))
        throw ConfigError(QStringLiteral("Otros usuarios pueden leer o cambiar %1 %2: quíteles el "
                                         "permiso (chmod 600 %2).")
                              .arg(what, path));
}

void requirePrivateDatabase(const DatabaseConfig& config) {
    if (config.kind != QLatin1String("sqlite"))
        return;
    const QString path = QFileInfo(config.file).absoluteFilePath();
    // The empty suffix checks the database itself.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        requirePrivateFile(path + suffix, QStringLiteral("la base de datos"));
}

} // namespace appserver::daemon
