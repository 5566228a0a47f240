// The history of a table's rows: every applied change, column by column, and reading it back.
#pragma once

#include "Backend.h"

#include <appserver/SessionServer.h>

#include <QDateTime>

namespace appserver {

struct TableDefinition;

namespace history {

// Records a change inside the caller's transaction: one row per column whose value differs
// between `before` (empty for an insert) and `after` (empty for a delete). The table's
// changed-at column is left out, its time being the history's own. A change of the key is
// recorded under both keys.
void record(Backend& backend, const TableDefinition& table, const Identity& who, ChangeKind kind,
            const QVariantMap& before, const QVariantMap& after, const QDateTime& at);

// The history of the row whose key columns hold `key`, newest first, when its company is one
// the session may use; no rows otherwise. Columns HIS_HORA, COD_USUA, HIS_OPER, HIS_COLU,
// HIS_ANTE, HIS_NUEV.
ResultSet read(Backend& backend, const TableDefinition& table, const Identity& who,
               const QVariantMap& key);

} // namespace history
} // namespace appserver
