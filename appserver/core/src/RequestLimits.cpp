#include "RequestLimits.h"

#include "BackendErrors.h"

namespace appserver::limits {
namespace {

// The memory of one value: the variant, and the text or bytes it points to.
qint64 valueBytes(const QVariant& value) {
    qint64 bytes = sizeof(QVariant);
    switch (value.typeId()) {
    case QMetaType::QString:
        bytes += 24 + 2 * qint64(value.toString().size());
        break;
    case QMetaType::QByteArray:
        bytes += 24 + qint64(value.toByteArray().size());
        break;
    default:
        break;
    }
    return bytes;
}

} // namespace

void requireStatementSize(const QString& sql, const Params& params) {
    if (sql.size() > maxStatementLength)
        throw backendErrors::statementTooLong(sql.size(), maxStatementLength);
    if (params.size() > maxPlaceholders)
        throw backendErrors::tooManyPlaceholders(maxPlaceholders);
}

void requirePlaceholderCount(const PositionalStatement& statement) {
    if (statement.parameters.size() > maxPlaceholders)
        throw backendErrors::tooManyPlaceholders(maxPlaceholders);
}

void ResultBudget::expect(qint64 bytes) const {
    if (limit_ > 0 && used_ + bytes > limit_)
        throw backendErrors::resultTooLarge(limit_);
}

void ResultBudget::add(const Row& row) {
    if (limit_ <= 0)
        return;
    used_ += qint64(sizeof(Row)) + 24;
    for (const QVariant& value : row)
        used_ += valueBytes(value);
    if (used_ > limit_)
        throw backendErrors::resultTooLarge(limit_);
}

} // namespace appserver::limits
