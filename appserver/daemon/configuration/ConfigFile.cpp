/*
 * Reads "name = value" lines into a hash without judging names or values, which is left to the
 * caller.
 */
#include "configuration/ConfigFile.h"

#include "configuration/Config.h"

#include <QFile>

namespace appserver::daemon {

QHash<QString, QString> readConfigFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ConfigError(QStringLiteral("No se pudo leer el archivo de configuración %1: %2")
                              .arg(path, file.errorString()));
    QHash<QString, QString> settings;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers both a line without '=' (-1) and one with nothing before it (0).
        if (equals <= 0)
            throw ConfigError(
                QStringLiteral("%1, línea %2: se esperaba «nombre = valor»").arg(path).arg(number));
        // Only the first '=' separates, so "a = b=c" gives "b=c". A repeated name keeps its last
        // value.
        settings.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return settings;
}

} // namespace appserver::daemon
