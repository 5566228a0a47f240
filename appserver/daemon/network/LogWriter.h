// The daemon's lines on standard error: "yyyy-MM-dd hh:mm:ss.zzz <type> <message>", local time.
// Each line is one write, so that lines of several threads never mix, and the time of day is
// worked out from the local time of its second, which each thread keeps: no lock that the
// threads share, as there is one behind Qt's message pattern and its local-time conversion.
#pragma once

#include <QString>

namespace appserver::daemon {

// Makes this process's Qt messages go to standard error in that form.
void writeLogToStandardError();

// Opens `path` for appending and makes it the process's standard error, the log; again after
// the file was moved away, as log rotation does. Lines being written end in the old file.
// The reason when the file cannot be opened, which leaves the log where it was; else empty.
QString redirectLog(const QString& path);

} // namespace appserver::daemon
