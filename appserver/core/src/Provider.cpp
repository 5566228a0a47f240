#include "Provider.h"

namespace appserver {

QVariantMap Provider::apply(Backend&, const RowChange&) {
    throw Error(Error::Kind::Refused,
                QStringLiteral("Este proveedor solo permite consultar datos; no admite cambios."));
}

ResultSet ClientStatementProvider::open(Backend& backend, const QString& commandText,
                                        const Params& params) {
    return backend.queryReadOnly(commandText, params);
}

ResultSet OwnStatementProvider::open(Backend& backend, const QString&, const Params& params) {
    return backend.queryReadOnly(sql_, params);
}

} // namespace appserver
