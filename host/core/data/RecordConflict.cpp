/*
 * Gathers the three versions of a record that explain a refused post. The dataset supplies the
 * values read and the values typed; two reads over its connection, both with the same key, fetch
 * the stored row and its history. The versions are then compared column by column under upper-case
 * names.
 */
#include "host/core/data/RecordConflict.h"

#include "host/core/Exceptions.h"
#include "host/core/SqlIdentifier.h"
#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Field.h"
#include "host/core/data/HistoryProvider.h"

namespace host {
namespace {

// No row gives an empty map, which deleted() reads as a deleted record.
QVariantMap firstRow(const appserver::ResultSet& result) {
    QVariantMap row;
    if (!result.rows.isEmpty())
        for (qsizetype i = 0; i < result.columns.size(); ++i)
            row.insert(result.columns.at(i).name, result.rows.first().value(i));
    return row;
}

} // namespace

RecordConflict ReadRecordConflict(SClientDataSet& dataset, const QStringList& keyFields) {
    RecordConflict conflict{dataset.OriginalValues(), {}, dataset.EditValues(), {}, {}, {}};
    const QString table = dataset.SMainTable();
    // Table and field names become part of the statement text, so they pass this check first; key
    // values travel as parameters.
    CheckSqlName(table, IsSqlName(table));
    QStringList conditions;
    appserver::Params key;
    for (const QString& field : keyFields) {
        CheckSqlName(field, IsSqlName(field));
        conditions << QStringLiteral("%1 = :%1").arg(field);
        // The key takes the values read, not those typed, so the record is still found when the
        // user has edited a key field.
        key.append({field, conflict.read.value(field.toUpper())});
    }
    SDCOMConnection* connection = dataset.RemoteServer();
    if (!connection)
        throw EDatabaseError(QStringLiteral("Falta el proveedor de datos o el paquete de datos"));
    appserver::AppServer& server = connection->Server();
    try {
        conflict.now =
            firstRow(server.open(connection->ServerName(), dataset.ProviderName(),
                                 QStringLiteral("SELECT * FROM %1 WHERE %2")
                                     .arg(table, conditions.join(QStringLiteral(" AND "))),
                                 key));
        const appserver::ResultSet history =
            server.open(connection->ServerName(), kHistoryProvider, {}, key);
        if (!history.rows.isEmpty()) {
            // The first history row gives the time in column 0 and the user in column 1.
            conflict.changedAt = history.rows.first().value(0).toDateTime();
            conflict.changedBy = history.rows.first().value(1).toString();
        }
    } catch (const appserver::Error& error) {
        if (error.kind() != appserver::Error::Kind::NotFound || conflict.now.isEmpty())
            throw EDatabaseError(error.message());
        // A server object without a history: the conflict is shown without who and when.
    }
    for (const TField* field : dataset.Fields()) {
        const QString column = field->FieldName().toUpper();
        if (field->FieldKind() != fkData || !conflict.read.contains(column))
            continue;
        const QVariant read = conflict.read.value(column);
        // Read 5, now 7, mine 5 lists the column, and so does 5, 5, 6; with 5, 5, 5 it is left
        // out.
        if (read != conflict.now.value(column) || read != conflict.mine.value(column))
            conflict.changedColumns << column;
    }
    return conflict;
}

} // namespace host
