// Moving values in and out of SQLite statements: parameters by placeholder, rows and column types.
#pragma once

#include <appserver/AppServer.h>
#include <appserver/RowCollector.h>

#include <optional>

struct sqlite3_stmt;

namespace appserver::sqlite {

// The upper-case name of each parameter of `statement`, by index from 1, without its ':'; empty
// for an anonymous or numbered one.
QStringList parameterNames(sqlite3_stmt* statement);

// Binds parameter i of `statement` (named names[i - 1]) to its value by placeholderValues; a
// placeholder without a value stays NULL, a value without a placeholder is ignored. Throws
// Error(Refused) for a value of a type it cannot store.
void bindPlaceholders(sqlite3_stmt* statement, const QStringList& names, const Params& params);

// Binds the values, in order, to the parameters of `statement` whose names are empty.
void bindAnonymous(sqlite3_stmt* statement, const QStringList& names, const QVariantList& values);

using DeclaredColumns = QList<std::optional<Column>>;

// The column of each result column of `statement` from its declared type, with its name in
// upper case; nothing for an expression column.
DeclaredColumns declaredColumns(sqlite3_stmt* statement);

// The current row: the value of a declared column converted straight from the engine to the
// client's form of its type, the value of an expression column as stored (qlonglong, double,
// QString, QByteArray or null).
Row readRow(sqlite3_stmt* statement, const DeclaredColumns& declared);

// The current row into a sink, each value converted for its column of `columns` (as describe
// gave them).
void readRowInto(sqlite3_stmt* statement, const QList<Column>& columns, RowSink& sink);

// The result of `statement` from rows read with readRow: expression columns take their type
// from their first non-null value, which their values are then converted to.
ResultSet describe(sqlite3_stmt* statement, const DeclaredColumns& declared, QList<Row> rows);

// Converts the values of the expression columns of rows read with readRow to their columns'
// types, as describe found them.
void toClientTypes(QList<Row>& rows, const DeclaredColumns& declared, const QList<Column>& columns);

} // namespace appserver::sqlite
