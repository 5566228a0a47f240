// The daemon's configuration file: "name = value" lines; blank lines and lines starting with
// '#' are ignored.
#pragma once

#include <QHash>
#include <QString>

namespace appserver::daemon {

// The settings of the file by name; throws ConfigError for an unreadable file or a line that
// is not a setting.
QHash<QString, QString> readConfigFile(const QString& path);

} // namespace appserver::daemon
