// Rows for the tables of a new database, produced once and written by any engine's writer.
#pragma once

#include <QStringList>
#include <QVariantList>

#include <vector>

namespace db {

// One table's rows. Values are int, double, QString (date-times as "yyyy-MM-dd HH:mm:ss.zzz"),
// QByteArray, or null.
struct TableRows {
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
};

// Tables come in an order in which every row's references are already written.
using DemoTables = std::vector<TableRows>;

} // namespace db
