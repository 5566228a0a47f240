// Moving values in and out of SQLite statements: parameters by placeholder, rows and column types.
#pragma once

#include <appserver/AppServer.h>

struct sqlite3_stmt;

namespace appserver::sqlite {

// The upper-case name of each parameter of `statement`, by index from 1, without its ':'; empty
// for an anonymous or numbered one.
QStringList parameterNames(sqlite3_stmt* statement);

// Binds parameter i of `statement` (named names[i - 1]) to its value by placeholderValues; a
// placeholder without a value stays NULL, a value without a placeholder is ignored. Throws
// Error(Refused) for a value of a type it cannot store.
void bindPlaceholders(sqlite3_stmt* statement, const QStringList& names, const Params& params);

// The current row as stored: qlonglong, double, QString, QByteArray or null.
Row storedRow(sqlite3_stmt* statement);

// The result of `statement` from its stored rows: upper-case names, types from the declared
// column types (or from the values of expression columns), values converted to those types.
ResultSet describe(sqlite3_stmt* statement, QList<Row> storedRows);

} // namespace appserver::sqlite
