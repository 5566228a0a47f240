/*
 * Refuses files whose permission bits let other users in, judging by stat() alone.
 */
#include "PrivateFile.h"

#include "Config.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace appserver::daemon {

void requirePrivateFile(const QString& path, const QString& what) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return;
    // Group bits count only for a foreign group: mode 0640 passes in the daemon's own group and
    // fails in another.
    const mode_t group = status.st_gid == ::getegid() ? 0 : S_IRGRP | S_IWGRP;
    if ((status.st_mode & (group | S_IROTH | S_IWOTH)) == 0)
        return;
    throw ConfigError(QStringLiteral("Otros usuarios pueden leer o cambiar %1 %2: quíteles el "
                                     "permiso (chmod 600 %2).")
                          .arg(what, path));
}

void requirePrivateDatabase(const BackEndConfig& config) {
    if (config.kind != QLatin1String("sqlite"))
        return;
    const QString path = QFileInfo(config.database).absoluteFilePath();
    // In WAL mode the "-wal" file holds recent changes, so it is as secret as the database.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        requirePrivateFile(path + suffix, QStringLiteral("la base de datos"));
}

} // namespace appserver::daemon
