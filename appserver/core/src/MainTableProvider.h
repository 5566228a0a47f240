// The provider of a table that clients change row by row, with a conflict check on each change.
#pragma once

#include "MultiRowInsert.h"
#include "Provider.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <optional>

namespace appserver {

namespace history {
class Recorder;
}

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
    QString company;   // the company a row belongs to; sessions change only their companies' rows
    QString changedAt; // set to the server's time on every insert and update
    QString changedBy; // set to the session's user code on every insert and update
    QString duplicateMessage;
    QList<Reference> references;
};

// Opens the client's statement read-only; applies inserts, updates and deletes as
// parameterised statements. An update or delete names the row by its original key and also
// requires every other original value to be unchanged, so it never overwrites a change made by
// someone else since the client read the row. A change to or from a company the session may
// not use is refused before anything is written. Every change is recorded in the history, in
// the same transaction, under the session's user.
class MainTableProvider final : public ClientStatementProvider {
public:
    explicit MainTableProvider(TableDefinition table) : table_(std::move(table)) {}
    QVariantMap apply(const Context& context, const RowChange& change) override;
    const TableDefinition& table() const { return table_; }

    // A change of a batch, named for the user (the row of the file it came from).
    struct NamedChange {
        QString name;
        RowChange change;
    };
    // Applies inserts and updates all in one transaction, each as apply() would. When any of
    // them meets a row changed or added since the client read it, nothing is kept and a
    // Conflict error names every one of them; any other refusal keeps nothing either and names
    // its change. Counts the changes into the caller's progress and stops when it asks.
    void applyAll(const Context& context, const QList<NamedChange>& changes);

private:
    // A new row of a batch, stamped, waiting to be inserted with others.
    struct Waiting {
        QString name;
        QVariantMap row;
    };
    // The changes without a transaction of their own: they run in the caller's, are stamped
    // with the recorder's time and record their history with it.
    QVariantMap insert(const Context& context, QVariantMap row, history::Recorder& history);
    // With `stored`, the row as stored before the change, the row is taken as stored as
    // written, sparing two reads of it.
    QVariantMap update(const Context& context, const QVariantMap& original,
                       const QVariantMap& current, history::Recorder& history,
                       const std::optional<QVariantMap>& stored = {});
    void remove(const Context& context, const QVariantMap& original, history::Recorder& history);
    // Inserts the rows waiting, many to a statement, each taken as stored as written, and
    // records them; a refusal names its row.
    void insertWaiting(const Context& context, QList<Waiting>& waiting, history::Recorder& history);
    // An insert of rows holding the columns that `row` holds and its stamps, which are given
    // once for all the rows.
    MultiRowInsert insertOf(const QVariantMap& row) const;
    // The row's values of those columns but the stamps, in table order.
    void addValues(MultiRowInsert& rows, const QVariantMap& row) const;
    bool isStamp(const QString& column) const;
    // Those of `rows` that the table holds, as stored, by their keys as keyText gives them.
    QHash<QString, QVariantMap> storedRows(Backend& backend, const QList<QVariantMap>& rows) const;
    QString keyText(const QVariantMap& row) const;

    void requireCompany(const Context& context, const QVariantMap& row) const;
    void stamp(const Context& context, QVariantMap& row, const QDateTime& at) const;
    QVariantMap checked(const QVariantMap& values) const;
    void requireKey(const QVariantMap& original) const;
    QString originalMatches(const Backend& backend, const QVariantMap& original,
                            Params& params) const;
    Params keyParams(const QVariantMap& row) const;
    qint64 write(const Context& context, const QString& sql, const Params& params,
                 const QVariantMap& row) const;
    QVariantMap reread(Backend& backend, const QVariantMap& row) const;
    Error explained(const Context& context, const ConstraintError& error,
                    const QVariantMap& row) const;

    TableDefinition table_;
};

} // namespace appserver
