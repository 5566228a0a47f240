// A named data source of a server object: answers open() and, for a main table, apply().
#pragma once

#include "Backend.h"

namespace appserver {

class Provider {
public:
    virtual ~Provider() = default;
    virtual ResultSet open(Backend& backend, const QString& commandText, const Params& params) = 0;
    // The same result in batches; by default the whole result at once.
    virtual BatchedResult openBatched(Backend& backend, const QString& commandText,
                                      const Params& params, int firstRows);
    // Providers without a main table refuse every change.
    virtual QVariantMap apply(Backend& backend, const RowChange& change);
};

// Runs the client's statement, read-only, with the client's parameters.
class ClientStatementProvider : public Provider {
public:
    ResultSet open(Backend& backend, const QString& commandText, const Params& params) override;
    BatchedResult openBatched(Backend& backend, const QString& commandText, const Params& params,
                              int firstRows) override;
};

// Runs a statement of its own with the client's parameters; the client's text is ignored.
class OwnStatementProvider final : public Provider {
public:
    explicit OwnStatementProvider(QString sql) : sql_(std::move(sql)) {}
    ResultSet open(Backend& backend, const QString& commandText, const Params& params) override;

private:
    QString sql_;
};

} // namespace appserver
