/*
 * Turns what a socket holds after a failed connect or handshake into one sentence for the user.
 * Certificate errors are tried first, since they name the cause more closely than the socket's
 * general error code; that code comes next, and whatever neither settles ends in a general text
 * with the raw reasons. Nothing here changes the socket, and the caller puts the text into its own
 * exception.
 */
#include "ConnectFailure.h"

#include <algorithm>

namespace appserver::client {
namespace {

// An empty list gives false, so a plain connection, which has no handshake errors, passes all the
// certificate checks and is judged by its socket error.
bool any(const QList<QSslError>& errors, std::initializer_list<QSslError::SslError> kinds) {
    return std::any_of(errors.begin(), errors.end(), [&](const QSslError& error) {
        return std::find(kinds.begin(), kinds.end(), error.error()) != kinds.end();
    });
}

} // namespace

// The order decides which cause is told: a certificate that is both from an unknown authority and
// for another name is reported as untrusted only, and the name shows up on the next try.
QString connectFailure(const QSslSocket& socket, const QString& label, bool tls) {
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    if (any(errors,
            {QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain,
             QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
             QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted}))
        return QStringLiteral("El certificado del servidor de aplicaciones %1 no es de una "
                              "autoridad de confianza: indique en la variable "
                              "QUENDAL_APPSERVER_CA el archivo PEM de la autoridad (CA) que lo "
                              "firmó.")
            .arg(label);
    if (any(errors, {QSslError::HostNameMismatch}))
        return QStringLiteral("El certificado del servidor de aplicaciones no es para %1: use en "
                              "--server el nombre o la dirección que figura en el certificado.")
            .arg(label);
    if (any(errors, {QSslError::CertificateExpired, QSslError::CertificateNotYetValid}))
        return QStringLiteral("El certificado del servidor de aplicaciones %1 está vencido o aún "
                              "no es válido: el administrador debe renovarlo.")
            .arg(label);
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("El servidor de aplicaciones %1 no acepta conexiones: compruebe "
                              "que quendal-appserver está en marcha y escucha en ese puerto.")
            .arg(label);
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("No se encontró la máquina del servidor de aplicaciones %1.")
            .arg(label);
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("El servidor de aplicaciones %1 no respondió a tiempo.").arg(label);
    case QAbstractSocket::SslHandshakeFailedError:
        // A failed handshake without certificate errors means that the two sides did not get as
        // far as agreeing on TLS. With errors of a kind not handled above, the general text lists
        // them instead.
        if (tls && errors.isEmpty())
            return QStringLiteral("El servidor de aplicaciones %1 no habla TLS 1.3: compruebe "
                                  "que tiene certificado y clave, o que la dirección es la "
                                  "suya (%2).")
                .arg(label, socket.errorString());
        break;
    default:
        break;
    }
    // Two remaining errors A and B read "A; B"; without any, the socket's own text stands in.
    QStringList reasons;
    for (const QSslError& error : errors)
        reasons << error.errorString();
    return QStringLiteral("No se pudo conectar con el servidor de aplicaciones %1: %2")
        .arg(label, reasons.isEmpty() ? socket.errorString() : reasons.join(QStringLiteral("; ")));
}

QString tlsRequired(const QString& label) {
    return QStringLiteral("El servidor exige TLS: conéctese a %1 con --protocol tls (y, si su "
                          "certificado no es de una autoridad del sistema, indique la de su "
                          "autoridad en QUENDAL_APPSERVER_CA).")
        .arg(label);
}

} // namespace appserver::client
