/*
 * Builds the exceptions; the UTF-8 copy is stored so the pointer from what() lives as long as the
 * exception.
 */
#include "host/core/Exceptions.h"

namespace host {

Exception::Exception(QString message)
    : message_(std::move(message)), utf8_(message_.toStdString()) {}

EAbort::EAbort() : Exception(QStringLiteral("Operación cancelada")) {}

void Abort() {
    throw EAbort();
}

} // namespace host
