// The provider of a table's history: a row's changes, newest first, for the session's companies.
#pragma once

#include "MainTableProvider.h"

namespace appserver {

// Opens with the row's key columns as parameters (other parameters are ignored, the command
// text too); see history::read for the columns.
class HistoryProvider final : public Provider {
public:
    explicit HistoryProvider(const TableDefinition& table) : table_(table) {}
    ResultSet open(const Context& context, const QString& commandText,
                   const Params& params) override;

private:
    const TableDefinition& table_;
};

} // namespace appserver
