#include "Provider.h"

namespace appserver {

QVariantMap Provider::apply(Backend&, const RowChange&) {
    throw Error(Error::Kind::Refused,
                QStringLiteral("Este proveedor solo permite consultar datos; no admite cambios."));
}

BatchedResult Provider::openBatched(Backend& backend, const QString& commandText,
                                    const Params& params, int) {
    return {open(backend, commandText, params), nullptr};
}

ResultSet ClientStatementProvider::open(Backend& backend, const QString& commandText,
                                        const Params& params) {
    return backend.queryReadOnly(commandText, params);
}

BatchedResult ClientStatementProvider::openBatched(Backend& backend, const QString& commandText,
                                                   const Params& params, int firstRows) {
    return backend.queryReadOnlyBatched(commandText, params, firstRows);
}

ResultSet OwnStatementProvider::open(Backend& backend, const QString&, const Params& params) {
    return backend.queryReadOnly(sql_, params);
}

} // namespace appserver
