// A named data source of a server object: answers open() and, for a main table, apply().
#pragma once

#include "Backend.h"

#include <appserver/SessionServer.h>

namespace appserver {

// What a provider or method runs with: the engine and the session it answers.
struct Context {
    Backend& backend;
    const Identity& who;
    CallProgress* progress = nullptr; // the caller's, when it follows the request

    // Counts the work done so far out of `total`; throws Error(Refused) once the caller has
    // asked the request to stop, so that nothing of it is kept.
    void progressed(qint64 done, qint64 total) const {
        if (!progress)
            return;
        progress->total = total;
        progress->done = done;
        if (progress->stop)
            throw Error(Error::Kind::Refused,
                        QStringLiteral("Se canceló a pedido del usuario; no se guardó ningún "
                                       "cambio."));
    }

    ResultSet read(const QString& sql, const Params& params) const {
        return backend.queryReadOnly(who, sql, params);
    }
    BatchedResult readBatched(const QString& sql, const Params& params, int firstRows) const {
        return backend.queryReadOnlyBatched(who, sql, params, firstRows);
    }
};

class Provider {
public:
    virtual ~Provider() = default;
    virtual ResultSet open(const Context& context, const QString& commandText,
                           const Params& params) = 0;
    // The same result in batches; by default the whole result at once.
    virtual BatchedResult openBatched(const Context& context, const QString& commandText,
                                      const Params& params, int firstRows);
    // Providers without a main table refuse every change.
    virtual QVariantMap apply(const Context& context, const RowChange& change);
};

// Runs the client's statement, read-only, with the client's parameters; the engine shows it only
// the rows of the session's companies.
class ClientStatementProvider : public Provider {
public:
    ResultSet open(const Context& context, const QString& commandText,
                   const Params& params) override;
    BatchedResult openBatched(const Context& context, const QString& commandText,
                              const Params& params, int firstRows) override;
};

// Runs a statement of its own with the client's parameters; the client's text is ignored. It
// sees the rows that the session's client statements see.
class OwnStatementProvider final : public Provider {
public:
    explicit OwnStatementProvider(QString sql) : sql_(std::move(sql)) {}
    ResultSet open(const Context& context, const QString& commandText,
                   const Params& params) override;

private:
    QString sql_;
};

} // namespace appserver
