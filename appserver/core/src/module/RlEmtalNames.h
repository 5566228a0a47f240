// The names under which clients reach the applicants' garment sizes: the server object and its
// providers.
#pragma once

#include <QString>

namespace appserver::rlemtal {

inline const QString serverName = QStringLiteral("QRlEmtal.QRlEmtalDmr");
// The assignments of sizes to applicants, changed row by row.
inline const QString assignmentsProvider = QStringLiteral("DtsPRlEmtal");
// The history of each assignment's changes.
inline const QString historyProvider = QStringLiteral("DtsPHistorial");

} // namespace appserver::rlemtal
