// Moving values in and out of libpq: parameters by placeholder, and result sets with their columns.
#pragma once

#include "Placeholders.h"

#include <appserver/AppServer.h>

#include <vector>

struct pg_result;

namespace appserver::postgres {

// The values of a statement's $1, $2, ... in libpq's form: a type for each (0 lets the engine
// infer it from where the parameter stands), text or binary values, null pointers for NULL.
class BoundParams {
public:
    // Each parameter of `statement` takes its value by placeholderValues (names compared
    // without regard to case); one without a value is NULL. Throws Error(Refused) for a value
    // of a type no column can hold.
    BoundParams(const PositionalStatement& statement, const Params& params);

    int count() const { return int(types_.size()); }
    const unsigned* types() const { return types_.data(); }
    const char* const* values() const { return pointers_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }
    // The types as text, to tell statements prepared for other types apart.
    QString typeKey() const;

private:
    std::vector<unsigned> types_;
    std::vector<QByteArray> data_;
    std::vector<const char*> pointers_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

// Row `row` of `result` as stored: qlonglong, double, QString, QByteArray, QDateTime or null.
Row storedRow(const pg_result* result, int row);

// The result of a query from its stored rows, read in text format: upper-case names, column
// types from the engine's types in `result` (expression columns of 64-bit integers from their
// values, as on every engine), values converted to those types; fixed-length text loses the
// blanks the engine pads it with.
ResultSet describe(const pg_result* result, QList<Row> storedRows);

// Whether `storedRows` type every column: an expression column of 64-bit integers takes its type
// from its first value that is not null.
bool typedByRows(const pg_result* result, const QList<Row>& storedRows);

// Every row of `result`, described.
ResultSet resultSet(const pg_result* result);

} // namespace appserver::postgres
