// A record whose post the server refused because someone else changed or deleted it after it
// was read: what the user read, what is stored now, what the user typed, and who changed it.
#pragma once

#include "host/core/quendal_core_export.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

namespace host {

class SClientDataSet;

struct RecordConflict {
    QVariantMap read; // by column name in upper case
    QVariantMap now;  // empty: the record was deleted
    QVariantMap mine;
    // The data columns, in field order, whose value now or whose user's value differs from the
    // value read.
    QStringList changedColumns;
    // The latest change the history holds; empty when it holds none the user may see.
    QString changedBy;
    QDateTime changedAt;

    bool deleted() const { return now.isEmpty(); }
};

// Reads the conflict of the record being edited in `dataset`: the record as stored now, found
// by `keyFields` in the dataset's main table through its provider, and the latest change from
// the server's history. EDatabaseError when the server cannot be asked.
QUENDAL_CORE_EXPORT RecordConflict ReadRecordConflict(SClientDataSet& dataset,
                                                      const QStringList& keyFields);

} // namespace host
