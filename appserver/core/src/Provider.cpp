/*
 * Holds the defaults a provider inherits and two kinds that only read. Both reach the engine
 * through the context, which adds the session's identity; they differ in whose statement runs.
 */
#include "Provider.h"

namespace appserver {

QVariantMap Provider::apply(const Context&, const RowChange&) {
    throw Error(Error::Kind::Refused,
                QStringLiteral("Este proveedor solo permite consultar datos; no admite cambios."));
}

BatchedResult Provider::openBatched(const Context& context, const QString& commandText,
                                    const Params& params, int) {
    // open() has already read the whole result, so the batch size goes unused and nothing is left
    // to fetch.
    return {open(context, commandText, params), nullptr};
}

ResultSet ClientStatementProvider::open(const Context& context, const QString& commandText,
                                        const Params& params) {
    return context.read(commandText, params);
}

BatchedResult ClientStatementProvider::openBatched(const Context& context,
                                                   const QString& commandText, const Params& params,
                                                   int firstRows) {
    return context.readBatched(commandText, params, firstRows);
}

// Batched opening is inherited, so this result also arrives whole.
ResultSet OwnStatementProvider::open(const Context& context, const QString&, const Params& params) {
    return context.read(sql_, params);
}

} // namespace appserver
