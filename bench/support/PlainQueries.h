// The baselines of the dataset benchmark: the same reads written directly on the SQLite C API.
#pragma once

#include "PlainSqlite.h"

#include <QList>
#include <QVariantList>

namespace bench {

// Every RL_EMTAL row, read with one prepare/step loop into the values a client dataset holds:
// CHAR text without trailing blanks, qint16, int, double and the local date-time of the text.
QList<QVariantList> readAssignments(sqlite3* db);

// The name of a garment by company and code, through one prepared statement reset and bound
// again for each key.
class PlainGarmentName {
public:
    explicit PlainGarmentName(sqlite3* db);
    // Empty when there is no such garment.
    QString operator()(int company, double garment);

private:
    PlainStatement statement_;
};

} // namespace bench
