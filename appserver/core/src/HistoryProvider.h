// The provider of a table's history: a row's changes, newest first, for the caller's companies.
#pragma once

#include "MainTableProvider.h"

namespace appserver {

// Opens with the row's key columns as parameters (other parameters are ignored, the command
// text too); see history::read for the columns.
class HistoryProvider final : public Provider {
public:
    HistoryProvider(const TableDefinition& table, const Caller& caller)
        : table_(table), caller_(caller) {}
    ResultSet open(Backend& backend, const QString& commandText, const Params& params) override;

private:
    const TableDefinition& table_;
    const Caller& caller_;
};

} // namespace appserver
