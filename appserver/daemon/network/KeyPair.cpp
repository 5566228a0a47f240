/*
 * Reads each PEM file with Qt into an OpenSSL memory buffer, parses both and compares their public
 * keys, so that an unreadable file gets a different ConfigError from one with the wrong content.
 */
#include "network/KeyPair.h"

#include "configuration/Config.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace appserver::daemon {
namespace {

// Free must return void to fit this parameter: BIO_free_all does, while BIO_free returns an int.
template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* value) const { Free(value); }
};
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;

Bio readPem(const QString& path, const QString& what) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError(
            QStringLiteral("No se pudo leer %1 %2: %3").arg(what, path, file.errorString()));
    const QByteArray pem = file.readAll();
    Bio bio(BIO_new(BIO_s_mem()));
    // An empty file passes, with 0 of 0 bytes written, and is refused by the caller when no PEM
    // block is found.
    if (!bio || BIO_write(bio.get(), pem.constData(), int(pem.size())) != int(pem.size()))
        throw ConfigError(QStringLiteral("Sin memoria para leer %1").arg(path));
    return bio;
}

} // namespace

void requireMatchingKey(const QString& certificateFile, const QString& keyFile) {
    const Bio certificatePem = readPem(certificateFile, QStringLiteral("el certificado TLS"));
    // Stops after the first PEM certificate, so the daemon's own must precede its issuers in a
    // chain file.
    const Certificate certificate(
        PEM_read_bio_X509(certificatePem.get(), nullptr, nullptr, nullptr));
    const Bio keyPem = readPem(keyFile, QStringLiteral("la clave TLS"));
    // A key with a passphrase is not asked for one: the daemon runs unattended.
    const Key key(PEM_read_bio_PrivateKey(
        keyPem.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    // A failed parse leaves entries in this thread's OpenSSL error queue, where a later TLS call
    // could take them for its own; the null pointers below still tell what failed.
    ERR_clear_error();
    if (!certificate)
        throw ConfigError(QStringLiteral("%1 no es un certificado PEM.").arg(certificateFile));
    if (!key)
        throw ConfigError(
            QStringLiteral("%1 no es una clave privada PEM sin contraseña.").arg(keyFile));
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        ERR_clear_error();
        throw ConfigError(QStringLiteral("La clave %1 no corresponde al certificado %2: indique "
                                         "la clave con la que se pidió ese certificado.")
                              .arg(keyFile, certificateFile));
    }
}

} // namespace appserver::daemon
