// The provider of a table that clients change row by row, with a conflict check on each change.
#pragma once

#include "Provider.h"

#include <appserver/ServingServer.h>

#include <QStringList>

namespace appserver {

// What the server needs to know to write a table on a client's behalf.
struct TableDefinition {
    // A parent table the rows refer to, joined on equally named columns.
    struct Reference {
        QString table;
        QStringList columns;
        QString missingMessage; // %1, %2, ... are the row's values of `columns`
    };
    QString name;
    QList<Column> columns; // the only columns a client may write, in table order
    QStringList key;
    QString changedAt; // set to the server's time on every insert and update
    QString duplicateMessage;
    QList<Reference> references;
    QString company; // the column of the row's company, which the history keeps apart
};

// Opens the client's statement read-only; applies inserts, updates and deletes as
// parameterised statements. An update or delete names the row by its original key and also
// requires every other original value to be unchanged, so it never overwrites a change made by
// someone else since the client read the row. Every change is recorded in the history, in the
// same transaction, under the caller of the request.
class MainTableProvider final : public ClientStatementProvider {
public:
    MainTableProvider(TableDefinition table, const Caller& caller)
        : table_(std::move(table)), caller_(caller) {}
    QVariantMap apply(Backend& backend, const RowChange& change) override;
    const TableDefinition& table() const { return table_; }

private:
    QVariantMap insert(Backend& backend, QVariantMap row);
    QVariantMap update(Backend& backend, const QVariantMap& original, const QVariantMap& current);
    void remove(Backend& backend, const QVariantMap& original);

    QVariantMap checked(const QVariantMap& values) const;
    void requireKey(const QVariantMap& original) const;
    QString originalMatches(const Backend& backend, const QVariantMap& original,
                            Params& params) const;
    Params keyParams(const QVariantMap& row) const;
    qint64 write(Backend& backend, const QString& sql, const Params& params,
                 const QVariantMap& row) const;
    QVariantMap reread(Backend& backend, const QVariantMap& row) const;
    Error explained(Backend& backend, const ConstraintError& error, const QVariantMap& row) const;

    TableDefinition table_;
    const Caller& caller_;
};

} // namespace appserver
