// The history of a table's rows: every applied change, column by column, and reading it back.
#pragma once

#include "Backend.h"
#include "MultiRowInsert.h"

#include <appserver/SessionServer.h>

#include <QDateTime>

namespace appserver {

struct TableDefinition;

namespace history {

// Records changes inside the caller's transaction, all under one user and one time: one row
// per column whose value differs between `before` (empty for an insert) and `after` (empty
// for a delete). The table's changed-at column is left out, its time being the history's own.
// A change of the key is recorded under both keys. The rows are written many to a statement,
// in the order of the changes, once enough of them are gathered and by write().
class Recorder {
public:
    Recorder(Backend& backend, const TableDefinition& table, const Identity& who, QDateTime at);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const QDateTime& at() const { return at_; }
    void add(ChangeKind kind, const QVariantMap& before, const QVariantMap& after);
    // Writes the rows not written yet.
    void write();

private:
    Backend& backend_;
    const TableDefinition& table_;
    QDateTime at_;
    MultiRowInsert rows_;
};

// The history of the row whose key columns hold `key`, newest first, when its company is one
// the session may use; no rows otherwise. Columns HIS_HORA, COD_USUA, HIS_OPER, HIS_COLU,
// HIS_ANTE, HIS_NUEV.
ResultSet read(Backend& backend, const TableDefinition& table, const Identity& who,
               const QVariantMap& key);

} // namespace history
} // namespace appserver
