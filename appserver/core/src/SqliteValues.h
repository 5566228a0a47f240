// Moving values in and out of SQLite statements: parameters by name, rows and column types.
#pragma once

#include <appserver/AppServer.h>

struct sqlite3_stmt;

namespace appserver::sqlite {

// Binds each :NAME placeholder of `statement` to the parameter of that name (compared without
// regard to case); a placeholder without a parameter stays NULL, a parameter without a
// placeholder is ignored. Throws Error(Refused) for a value of a type it cannot store.
void bindByName(sqlite3_stmt* statement, const Params& params);

// The current row as stored: qlonglong, double, QString, QByteArray or null.
Row storedRow(sqlite3_stmt* statement);

// The result of `statement` from its stored rows: upper-case names, types from the declared
// column types (or from the values of expression columns), values converted to those types.
ResultSet describe(sqlite3_stmt* statement, QList<Row> storedRows);

} // namespace appserver::sqlite
