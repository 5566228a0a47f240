// The daemon's lines on standard error: "yyyy-MM-dd hh:mm:ss.zzz <type> <message>", local time.
// Each line is one write, so that lines of several threads never mix, and the time of day is
// worked out from the local time of its second, which each thread keeps: no lock that the
// threads share, as there is one behind Qt's message pattern and its local-time conversion.
#pragma once

namespace appserver::daemon {

// Makes this process's Qt messages go to standard error in that form.
void writeLogToStandardError();

} // namespace appserver::daemon
