/*
 * Builds the Error values with which a back end turns down or gives up on a statement, pairing a
 * kind with a message in Spanish for the user. Refused marks a statement that cannot run as
 * written, Timeout one that was cancelled, and Database a failure on the engine's side. The
 * functions return the error and do not throw it, so the throw belongs to the caller.
 */
#include "BackendErrors.h"

namespace appserver::backendErrors {

Error readOnlyOnly() {
    return {Error::Kind::Refused, QStringLiteral("La sentencia fue rechazada: este proveedor solo "
                                                 "admite consultas de lectura (SELECT).")};
}

Error unreadable(const QString& table) {
    return {Error::Kind::Refused, QStringLiteral("La sentencia fue rechazada: no se permite leer "
                                                 "%1 de esa forma; use el nombre de la tabla "
                                                 "sin esquema.")
                                      .arg(table)};
}

Error forbiddenFunction(const QString& function) {
    return {Error::Kind::Refused,
            QStringLiteral("La sentencia fue rechazada: la función %1 no se permite en consultas.")
                .arg(function)};
}

// Each arg call fills the lowest numbered placeholder left, so the length must come first: 70000
// and 65536 read "tiene 70000 caracteres y el máximo es 65536".
Error statementTooLong(qsizetype length, qsizetype limit) {
    return {Error::Kind::Refused,
            QStringLiteral("La sentencia fue rechazada: tiene %1 caracteres y el máximo es %2.")
                .arg(length)
                .arg(limit)};
}

Error tooManyPlaceholders(qsizetype limit) {
    return {Error::Kind::Refused,
            QStringLiteral("La sentencia fue rechazada: tiene más de %1 parámetros.").arg(limit)};
}

Error resultTooLarge(qint64 limit) {
    return {Error::Kind::Refused,
            QStringLiteral("El resultado de la consulta ocupa más de %1 bytes y no se puede "
                           "enviar; restrinja la consulta con condiciones o pida menos columnas.")
                .arg(limit)};
}

Error oneStatementOnly() {
    return {Error::Kind::Refused, QStringLiteral("La sentencia fue rechazada: solo se admite una "
                                                 "sentencia por consulta.")};
}

Error noStatement() {
    return {Error::Kind::Refused, QStringLiteral("No se recibió ninguna sentencia.")};
}

// Dividing as double keeps fractions of a second: 1500 ms reads as 1.5, and 10000 ms as 10.
Error timedOut(std::chrono::milliseconds timeout) {
    return {Error::Kind::Timeout,
            QStringLiteral("La consulta superó el tiempo máximo de %1 segundos y fue cancelada.")
                .arg(double(timeout.count()) / 1000.0)};
}

// Of kind Database and not Refused, because the same statement may succeed once the lock is gone.
Error busy() {
    return {Error::Kind::Database, QStringLiteral("La base de datos está ocupada por otro usuario; "
                                                  "intente de nuevo en unos momentos.")};
}

// Both texts go into one arg call, so a parameter name that itself contains "%2" is not expanded
// again.
Error unusableParameter(const QString& name, const QVariant& value) {
    return {Error::Kind::Refused,
            QStringLiteral("El parámetro %1 tiene un tipo de dato que no se puede usar en una "
                           "consulta (%2).")
                .arg(name, QString::fromLatin1(value.typeName()))};
}

Error outOfMemory() {
    return {Error::Kind::Refused,
            QStringLiteral("La consulta necesita más memoria de la que el servidor de "
                           "aplicaciones concede a una solicitud; restrinja la consulta o pida "
                           "valores más pequeños.")};
}

Error valueTooLarge() {
    return {Error::Kind::Refused,
            QStringLiteral("La consulta calcula un valor más grande de lo que el servidor de "
                           "aplicaciones admite; pida valores más pequeños.")};
}

// The engine's words are passed on untranslated behind a Spanish prefix.
Error engine(const QString& message) {
    return {Error::Kind::Database, QStringLiteral("Error de la base de datos: %1").arg(message)};
}

} // namespace appserver::backendErrors
